// Replies from a message window: the quoted text goes to the server's reply
// road with its author's name, and a new reply takes the quotation into its
// body once its own data are in.
#include <string>

#include "client/objectcommandhooks.h"
#include "document/docparcel.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/windows/fwtypes.h"
#include "objects/envelope.h"
#include "objects/message.h"

namespace {

// List 142: item 5 the author line ("^1 writes:"), item 6 the empty line
// after the quotation.
constexpr int16_t kReplyTexts = 142;
constexpr int16_t kAuthorLine = 5;
constexpr int16_t kLineAfterQuote = 6;
// The author line is bold (1) and extended (0x40); the line after it only
// extended.
constexpr uint8_t kAuthorFace = 65;
constexpr uint8_t kAfterQuoteFace = 64;
constexpr int16_t kQuoteFontID = 1;
constexpr size_t kAuthorMax = 255;
// The parcel's text is in the program's own character set.
constexpr uint16_t kSystemCharset = 20000;

// The string of list 142 with line feeds removed and ^1 replaced.
std::string ReplyText(int16_t item, const std::string& author) {
    Str255 s = {0};
    if (!TQGetIndString(s, kReplyTexts, item)) return {};
    std::string text;
    for (int i = 1; i <= s[0]; ++i)
        if (s[i] != '\n') text.push_back(static_cast<char>(s[i]));
    const size_t at = text.find("^1");
    if (at != std::string::npos) text.replace(at, 2, author);
    return text;
}

}  // namespace

void CMessage::HeresAQuote(CDocParcel** quotation, ConstStringPtr author) {
    if (quotation) {
        fQuotation.reset(*quotation);
        *quotation = nullptr;
    }
    fQuotedAuthor = author ? std::string(reinterpret_cast<const char*>(author + 1), author[0]) : std::string();
}

void CMessage::InsertQuotation() {
    std::unique_ptr<CDocParcel> quotation = std::move(fQuotation);
    CBodyPane* pane = fBody ? fBody->GetPane() : nullptr;
    if (!pane) return;
    int32_t at = 0;
    const std::string header = ReplyText(kAuthorLine, fQuotedAuthor);
    const TQTextStyle authorStyle{kQuoteFontID, kAuthorFace, 0, {}};
    if (!header.empty() &&
        pane->InsertStyledText(at, header.data(), static_cast<int32_t>(header.size()), &authorStyle, 0))
        at += static_cast<int32_t>(header.size());
    const int32_t before = static_cast<int32_t>(pane->HowMuchData());
    if (pane->InsertFromParcel(at, quotation.get(), 0, 1, kSystemCharset))
        at += static_cast<int32_t>(pane->HowMuchData()) - before;
    const std::string after = ReplyText(kLineAfterQuote, fQuotedAuthor);
    const TQTextStyle afterStyle{kQuoteFontID, kAfterQuoteFace, 0, {}};
    if (!after.empty() && pane->InsertStyledText(at, after.data(), static_cast<int32_t>(after.size()), &afterStyle, 0))
        at += static_cast<int32_t>(after.size());
    // The reply's new text goes to the server as one insertion, as a paste
    // would.
    if (at > 0) {
        std::string inserted(static_cast<size_t>(at), '\0');
        pane->GetTextAtOffset(0, inserted.data(), at);
        pane->CallInsertHook(0, inserted.data(), at);
        pane->SetDirty();
    }
    pane->CalcLines(1);
    pane->SetSelection(0, 0);
    pane->Inval();
}

void CMessage::DoReply(int16_t mode, bool quote) {
    auto reply = ObjectCommandHooks().replyToMessage;
    CQVConnObject* conn = GetCQVConnObj();
    if (!reply || !conn) return;
    std::unique_ptr<CDocParcel> quotation;
    if (CBodyPane* pane = fBody ? fBody->GetPane() : nullptr) {
        fBody->FlushToServerEar(0);
        int32_t start = 0, end = 0;
        pane->GetSelection(&start, &end);
        if (start == end && quote) {
            start = 0;
            end = static_cast<int32_t>(pane->HowMuchData());
        }
        if (end > start) {
            quotation = std::make_unique<CDocParcel>();
            if (!pane->CopyToParcel(start, end - start, quotation.get(), kContentRunsOnly)) quotation.reset();
        }
    }
    Str255 author = {0};
    if (fForm) {
        const std::string name = fForm->LineText(kEnvSender, 0).substr(0, kAuthorMax);
        author[0] = static_cast<unsigned char>(name.size());
        name.copy(reinterpret_cast<char*>(author + 1), name.size());
    }
    CDocParcel* parcel = quotation.release();
    reply(conn, GetObjID(), -1, mode, &parcel, author);
    // A road that could not start leaves the quotation with the caller.
    delete parcel;
}

bool GiveMessageAQuote(CQVServObject* object, CDocParcel* quotation, ConstStringPtr author) {
    auto* message = dynamic_cast<CMessage*>(object);
    if (!message) return false;
    message->HeresAQuote(&quotation, author);
    return true;
}
