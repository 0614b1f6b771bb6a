// The address-book importer: one server entry per line of a delimited text
// file, created one after another in the chosen container, each with the
// fields its columns are mapped to and its electronic-mail address. The
// lines and values come from CImportReader and the mapping from
// CImportFieldMap; the entries are made by the robots' upload objects, and
// the download robot's totals, status and log show the progress.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transfer/addrimport.h"
#include "transfer/downloadrobot.h"

class CImporter : public CDownloadManager {
public:
    CImporter(CQVConnObject* conn, CQVServObject* container);
    ~CImporter() override;

    // Takes the file (open for reading), reads its first line and finds the
    // delimiter: the column names go to `header`, and columns named as a
    // field of the automatic list are mapped. 0, or the error (the reason is
    // logged; an over-long first line refuses the file).
    int ReadHeader(CFile** file, std::vector<std::string>* header);
    CImportFieldMap& GetFieldMap() { return fMap; }
    // Creates the entries, one per line that is not empty. 0 or the error
    // (the header's, when it was refused).
    int BeginImport();
    // Asks for the file (the open dialog), reads its first line and opens
    // the mapping dialog, whose OK starts the import. 0; 1002 when no file
    // was chosen; or the error (a file that is refused has its reason in
    // the log, which the robot's window shows).
    int DoUI();
    // Ends the import without a request (the mapping dialog was cancelled).
    void Cancel();

    int GetNextWorkItem(std::string* name, tMacFileInfo* info, int16_t* objType, int32_t* value) override;
    int DriveUpload(CUploadObj* obj) override;

private:
    CQVServObject* fContainer;
    CFile* fInput = nullptr;
    std::unique_ptr<CImportReader> fReader;
    CImportFieldMap fMap;
    CUploadObj* fRootObj = nullptr;
    int fHeaderError = kErrRobotNoMemory;  // what reading the first line answered
};
