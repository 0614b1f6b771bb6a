#include "folders/servericons.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "client/connobject.h"
#include "client/rezretriever.h"
#include "foundation/datasource.h"
#include "framework/graphics/icons.h"
#include "framework/tables/vexcolumn.h"
#include "framework/tables/vexpane.h"
#include "framework/windows/viewhandle.h"

namespace folders {

namespace {

// The lists waiting for an icon, by connection and icon: one fetch serves
// every list that showed the icon while it was on its way. The fetch holds
// the token; a fetch dropped unfinished (its connection gone) lets it expire.
struct tWaiting {
    std::weak_ptr<int> fetch;
    std::vector<tViewHandle> lists;
};

std::map<std::pair<const CQVConnObject*, int16_t>, tWaiting>& Waiting() {
    static std::map<std::pair<const CQVConnObject*, int16_t>, tWaiting> waiting;
    return waiting;
}

}  // namespace

bool IconCellIsMissing(CVexPane* table, CQVConnObject* conn, long dsRow, long vexCol) {
    if (!table || dsRow < 0) return false;
    const CVexColumn* column = table->GetColumnPtr(vexCol);
    CDataSource* source = table->GetDataSource();
    if (!column || column->GetFormat() != kColFormatIcon || !source) return false;
    tDSData data;
    data.kind = tDSData::kNumber;
    if (source->GetCellData(static_cast<int32_t>(dsRow), static_cast<int32_t>(column->GetDSCol()), &data) != 0 ||
        data.value == 0)
        return false;
    const auto icon = static_cast<int16_t>(data.value);
    RECT probe;
    if (TQGetResourceIconRect(&probe, icon)) return false;
    if (!conn || !CQVConnObject::IsValidConObj(conn)) return true;
    const auto key = std::make_pair(static_cast<const CQVConnObject*>(conn), icon);
    const tViewHandle self = table->GetHandle();
    auto waiting = Waiting().find(key);
    if (waiting != Waiting().end() && !waiting->second.fetch.expired()) {
        // On its way: this list is drawn again with the others.
        std::vector<tViewHandle>& lists = waiting->second.lists;
        if (std::find(lists.begin(), lists.end(), self) == lists.end()) lists.push_back(self);
        return true;
    }
    // Waiting before the fetch starts: a fetch that cannot be sent ends at once.
    auto token = std::make_shared<int>(0);
    Waiting()[key] = tWaiting{token, {self}};
    const bool asked = FetchServerIcon(conn, icon, [key, token](int error, TQOSType) {
        auto done = Waiting().find(key);
        if (done == Waiting().end()) return;
        const std::vector<tViewHandle> lists = std::move(done->second.lists);
        Waiting().erase(done);
        if (error) return;
        for (const tViewHandle& h : lists)
            if (CView* view = ViewFromHandle(h)) view->Inval();
    });
    // Asked before (by another list or an earlier fetch): nothing to wait for.
    if (!asked) Waiting().erase(key);
    return true;
}

}  // namespace folders
