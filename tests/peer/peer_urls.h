// Opens by path (request 68) in the world: the path's fields (1003 names,
// 40 item ids, 1008 user names) are read and logged as
//   "path 1003=Mailbox 40=4711"
// and a path of one name that is a desktop row opens that row's folder or URL
// item; any other path is answered with reply 7 and error 1212.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peer {

struct PathComponent {
    int field = 0;      // 1003 name, 40 item id, 1008 user name
    std::string name;   // names
    int32_t number = 0; // item ids
};

// The components of request 68's record; false for a record that does not
// hold them.
bool ReadOpenPath(const std::vector<uint8_t>& record, std::vector<PathComponent>* out);
// The transcript line's text after "path ".
std::string DescribePath(const std::vector<PathComponent>& path);

}  // namespace peer
