// Icon columns of the program's lists (the directory, the users online, an
// object's history): their cells name icons that the server keeps. An icon
// the program lacks is asked of the server, and the cell stays empty until it
// comes; then the lists waiting for it are drawn again.
#pragma once

#include <cstdint>

class CQVConnObject;
class CVexPane;

namespace folders {

// For a data cell of an icon column of `table`: true when the cell's icon is
// missing, so the cell is to stay empty. The missing icon is asked of the
// connection's server (each icon once per connection, one fetch at a time) and
// `table` is drawn again when it arrives. False for every other cell.
bool IconCellIsMissing(CVexPane* table, CQVConnObject* conn, long dsRow, long vexCol);

}  // namespace folders
