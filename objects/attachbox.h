// One line of the envelope's attachments field: the attachment's icon, its
// name (and subject, after " / "), and its size at the right. The line keeps
// the attachment's index in the document's attachment list as its value; the
// record itself stays in the list, where the document keeps it up to date.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/box.h"

class CFormDoc;
struct tMLItem;

// The icon of an attachment whose upload never finished.
inline constexpr int16_t kIncompleteAttachIcon = 7020;
// The icon of a file whose record names no icon the program has.
inline constexpr int16_t kDefaultAttachIcon = 17044;
// The line's layout: the icon square, the text's left edge and the gap at
// the right.
inline constexpr int kAttachIconSide = 16;
inline constexpr int kAttachTextLeft = 20;
inline constexpr int kAttachRightGap = 5;

// The size of the record as a short number with its unit ("12K", "1.5M").
std::string AttachSizeText(const tMLItem& item);

class CAttachBox : public CBox {
public:
    CAttachBox(const CFormDoc* document, int32_t index) : fDocument(document), fIndex(index) {}

    int GetLong(int32_t* value) override;
    int SetLong(int32_t value) override;
    void Draw(int flags) override;
    // Name, a tab, the subject, a tab and the size.
    int SaveToStream(CTextOutStream* stream) override;

    // Delete and Backspace delete the selected lines' attachments.
    int DoKeyDownExtra(int16_t character, int16_t key) override;
    // The selected lines' commands (the envelope offers them).
    void UpdateMenus() override;

    // The record the line shows; null when the list has none at its index.
    const tMLItem* Record() const;
    // The icon the line draws.
    int16_t IconID() const;
    // A double click views the attachment, or opens an attached object in
    // its own window (View File).
    int DblClick(TQPoint where) override;

private:
    const CFormDoc* fDocument;
    int32_t fIndex;
};
