// Window handles the UI framework publishes for the lower layers. They live in
// the platform's event loop (platform/eventloop.h), which the lower layers
// reach; the framework sets them when it creates its frame.
#pragma once

#include "platform/eventloop.h"
