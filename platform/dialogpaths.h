// Native path helpers shared by the program's open, save and folder dialogs.
#pragma once

#include <string>

namespace qvdlg {

std::string Home();  // $HOME, or "/"
bool IsFolder(const std::string& native);
bool Exists(const std::string& native);
std::string Join(const std::string& folder, const std::string& name);
std::string Parent(const std::string& folder);  // "/" has itself as parent
std::string Leaf(const std::string& path);
std::string Clean(const std::string& path);  // "." and ".." applied, no doubled or final slash
// What a typed text (system charset) names, as a native path: an absolute
// path, "~" or "~/...", a program path ("C:\..."), or a name in `base`. Empty
// when the text names nothing the program can reach.
std::string Resolve(const std::string& base, const std::string& typed);
// The folder's name as the dialogs show it ("/" for the root).
std::string ShownName(const std::string& native);

}  // namespace qvdlg
