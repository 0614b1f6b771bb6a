// The "editor" stage of qvharness: the application started as a toolbar
// application, with a document window (and its status bar) holding an editor
// host with its edit bar, ruler and editing pane. A file given to it is brought
// in as the Insert Image command brings one in: RTF and text files become the
// document's content. Tests use the same stage in-process.
//
//   qvharness editor [FILE] [--read-only] [--show [--wait MS]] [--screenshot F.png] [--save-rtf F]
#pragma once

#include <string>

class CDocEditor;
class CDocEditPane;
class CTBWind;
class CWinResFile;

namespace qvharness {

class CToolbarTestApp;

struct EditorOptions {
    std::string file;
    bool readOnly = false;
    bool show = false;
    int width = 560;
    int height = 360;
};

class EditorStage {
public:
    ~EditorStage();
    bool Open(const EditorOptions& options, std::string* error);
    void Close();
    // Runs what is waiting, posted commands included.
    void Pump();
    // Writes the whole document as RTF.
    bool SaveRTF(const std::string& path);
    // The text of the status line.
    std::string StatusText();

    CToolbarTestApp* app = nullptr;
    CTBWind* window = nullptr;
    CDocEditor* editor = nullptr;
    CDocEditPane* pane = nullptr;

private:
    bool open_ = false;
    CWinResFile* program_ = nullptr;
};

int RunEditorVerb(int argc, char** argv);

}  // namespace qvharness
