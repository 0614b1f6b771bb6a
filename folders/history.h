// The history of a server object (who did what to it, and when) in a table
// window. The server sends one history record a row as object data of type
// 21; an unchanged record for a row already shown changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "folders/commandrows.h"
#include "client/directedobject.h"
#include "client/mldatasource.h"
#include "framework/tables/vexpane.h"


namespace folders {

inline constexpr int kObjTypeHistory = 13;
inline constexpr int kDataTypeHistory = 21;
// Opens the résumé of the person named in each selected row.
inline constexpr long kCmdHistoryResume = 150;

class CHistory;

class CHistoryTable : public CVexPane {
public:
    CHistoryTable(CHistory* history, CQVConnObject* conn) : fHistory(history), fConn(conn) {}
    ~CHistoryTable() override;

    int DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol) override;
    void ReCalcLayout() override;
    // An event's icon the program lacks is fetched; its cell stays empty until then.
    void DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) override;

    void ForgetHistory() { fHistory = nullptr; }

private:
    CHistory* fHistory;
    CQVConnObject* fConn;
};

class CHistory : public CQVDirectedObject {
public:
    explicit CHistory(CQVConnObject* conn);
    ~CHistory() override;

    // ---- The object ----
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) override;
    void HandleObjData(tReplyData* reply) override;

    // ---- The director ----
    long DoCommand(long command) override;
    void UpdateMenus() override;
    void ReleaseDirectedView() override;

    // The person a row names (its name column); empty when none.
    std::string RowPerson(int32_t dsRow) const;
    CMessageListData* GetRows() const { return fRows.get(); }
    CHistoryTable* GetTable() const { return fTable; }

private:
    int MakeTable();
    // The résumé of the person each selected row names.
    void ShowResumes(long command);
    // The commands the history carries out, read by its dispatch and its menus.
    static const tCommandRow<CHistory> kCommands[];

    std::unique_ptr<CMessageListData> fRows;
    CHistoryTable* fTable = nullptr;
};

bool RegisterHistoryView();

}  // namespace folders
