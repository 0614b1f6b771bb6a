// The picture of a message body: a document image whose data are an
// attachment of the message. It finds its attachment by name, shows the
// attachment's own icon while it has no picture, and, when it cannot show
// the data itself, has the message fetch the attachment to be viewed or
// saved.
#pragma once

#include <cstdint>
#include <string>

#include "document/docimage.h"

class CBody;

class CDocAttachedImage : public CDocImage {
public:
    explicit CDocAttachedImage(CBody* body) : fBody(body) {}

    // The stored length when there is one, else the size of the embedded
    // attachment of the image's name; -1 (as unsigned) for none.
    uint32_t GetAttachedImageLen() const override;
    // The index of the embedded attachment of the image's name, or -1.
    int32_t GetAttachIndex() const override;
    // The image's own icon, or, when it is not downloading, the icon of its
    // attachment's row where that has one.
    int32_t GetIconID() const override;
    // A picture that can be shown is shown; otherwise the attachment is
    // fetched to be viewed.
    int View() override;
    // Data at hand are offered for saving; otherwise the attachment is
    // downloaded into the download folder.
    int Save(CFile* file, int launch) override;
    // A picture put into an editable body goes to the server as an
    // attachment of the message under the image's name: its bytes are staged
    // in a file of the program's private temporary folder, which the upload
    // deletes once its last packet is sent. 0, -1 when there is nothing to
    // upload (no message, no name, no data), or the upload's error.
    int AttachImage() override;
    // Where pictures wait for their upload (a folder of the private
    // temporary folder); empty when it cannot be had.
    static std::string StagingFolder();

private:
    CBody* fBody;
};
