// The object windows' start-up: the open replies of messages, conference
// items and forms make their documents.
#pragma once

namespace objects {

bool RegisterObjectWindows();

}  // namespace objects
