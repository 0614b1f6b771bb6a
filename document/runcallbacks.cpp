/*
 * Adapters that forward each piece of a text walk to the matching callback method of the pane,
 * adding the parcel, stream or measuring records they were built with. Without a pane they do
 * nothing.
 */
#include "document/runcallbacks.h"

#include "document/docowner.h"
#include "document/stylemanager.h"

void CCopyParcelCallback::Call(int32_t, const char* bytes, int32_t length, int32_t, CStyleRun* run) {
    if (!run || !pane) return;
    tRunTransfer transfer;
    transfer.pane = pane;
    transfer.text = bytes;
    transfer.length = length;
    transfer.style = run->style;
    transfer.object = run->object;
    // Points at the callback's own list, so styles recorded for one piece are still known when the
    // next piece arrives.
    transfer.copied = &copied;
    pane->CopyParcelCallBack(this, &transfer, parcel);
}

void CPointToOffsetCallback::Call(int32_t, const char* bytes, int32_t length, int32_t runRemainder, CStyleRun* run) {
    if (pane) pane->PointToOffsetCallBack(this, bytes, length, runRemainder, run, select, measure);
}

void COffsetToPointCallback::Call(int32_t, const char* bytes, int32_t length, int32_t runRemainder, CStyleRun* run) {
    if (pane) pane->OffsetToPointCallBack(this, bytes, length, runRemainder, run, select, measure);
}

void CSaveToStreamCallback::Call(int32_t, const char* bytes, int32_t length, int32_t, CStyleRun* run) {
    if (pane) pane->SaveToStreamCallBack(this, bytes, length, run, stream);
}
