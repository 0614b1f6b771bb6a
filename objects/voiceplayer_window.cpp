// The voice player's own window: the device messages of an embedded player, and
// the stand-alone window with its menu for opening, playing and saving files.
#include <algorithm>
#include <cstring>

#include "objects/imaadpcm.h"
#include "objects/voiceheaders.h"
#include "objects/voiceplayer.h"
#include "platform/paths.h"
#include "tqfile/cdiskfile.h"

namespace {

constexpr char kClassName[] = "QVVoicePlayerClass";
constexpr char kWindowTitle[] = "Quenvar Voice Player";
constexpr UINT_PTR kIdleTimer = 256;
// Both the bytes read to recognise a file and the room for a header when saving; OpenDocument
// refuses files shorter than this.
constexpr int32_t kFileHeadBytes = 512;
constexpr int32_t kFileChunkBytes = 1024;

// Reads the pointer kept in the window's extra bytes. It is null until CreateControlWindow stores
// it.
CVoicePlayer* PlayerOf(HWND w) { return reinterpret_cast<CVoicePlayer*>(GetWindowLongPtrA(w, 0)); }

// Runs a handler between the player's prepare and unprepare.
template <class F>
void Prepared(CVoicePlayer* p, F f) {
    p->VoicePrepare();
    f();
    p->VoiceUnPrepare();
}

bool IsPlayerKey(WPARAM k) {
    // The range from VK_PRIOR to VK_DOWN takes in the page keys, End, Home and the four arrows.
    // Keys that HandleKeyDown declines still go to DefWindowProcA.
    return k == VK_BACK || k == VK_TAB || k == VK_RETURN || k == VK_ESCAPE || (k >= VK_PRIOR && k <= VK_DOWN) ||
           k == VK_INSERT || k == VK_DELETE || k == VK_HELP || k == VK_SCROLL;
}

LRESULT CALLBACK VoicePlayerWndProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    CVoicePlayer* p = PlayerOf(w);
    // CreateWindowExA sends messages before it returns, when no player is attached yet; those get
    // the default handling.
    if (!p) return DefWindowProcA(w, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        // Only the stand-alone player runs the loop; an embedded one lives in
        // its host's.
        if (!p->IsEmbedded()) PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        // Handed over before Prepared, because VoicePrepare fetches a DC of its own when fDC is
        // null. It is taken away again before EndPaint, after which it is no longer valid.
        p->SetDC(dc);
        Prepared(p, [&] { p->DrawWindow(); });
        p->SetDC(nullptr);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_CLOSE:
        p->CloseAWindow(w);
        return 0;
    case WM_QUERYENDSESSION:
        if (!p->IsEmbedded()) PostQuitMessage(0);
        return 1;
    case WM_KEYDOWN:
        if (IsPlayerKey(wParam)) {
            bool handled = false;
            Prepared(p, [&] { handled = p->HandleKeyDown(wParam); });
            if (handled) return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == kVoiceCmdClose) {
            // Posted rather than called, so the window is destroyed from a message of its own and
            // not in the middle of this command.
            PostMessageA(w, WM_CLOSE, 0, 0);
        } else {
            Prepared(p, [&] { p->HandleCommand(LOWORD(wParam)); });
        }
        return 0;
    case WM_TIMER:
        Prepared(p, [&] { p->Idle(); });
        return 0;
    case WM_INITMENU:
        p->UpdateMenus();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // The casts to int16_t keep the sign: coordinates can be negative, and LOWORD alone would
        // turn -1 into 65535.
        POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
        int handled = 0;
        Prepared(p, [&] {
            HDC dc = GetDC(w);
            if (dc) {
                DPtoLP(dc, &pt, 1);
                ReleaseDC(w, dc);
            }
            handled = p->HandleContentClick(pt);
        });
        if (handled) return 0;
        break;
    }
    default:
        // The first range holds the wave output and input messages, the second those of MIDI
        // output.
        if ((msg >= MM_WOM_OPEN && msg <= MM_WIM_DATA) || (msg >= MM_MOM_OPEN && msg <= MM_MOM_DONE)) {
            Prepared(p, [&] { p->HandleSoundChannelMessage(msg, wParam, lParam); });
            return 0;
        }
        break;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

}  // namespace

// Returns 0, or -1 if the class or the window can't be created. An embedded window gets no menu,
// stays hidden and has no timer here, so its Idle calls must come from elsewhere.
int CVoicePlayer::CreateControlWindow(bool embedded) {
    fEmbedded = embedded;
    WNDCLASSA existing{};
    // A class can be registered just once per process, so a second player uses the existing one.
    if (!GetClassInfoA(nullptr, kClassName, &existing)) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = VoicePlayerWndProc;
        // Room for the player pointer that PlayerOf reads. No background brush is set, so Windows
        // doesn't clear the window first; DrawInRect does its own erasing.
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        if (!RegisterClassA(&wc)) return -1;
    }
    HMENU menu = nullptr;
    if (!embedded) {
        menu = CreateMenu();
        HMENU file = CreatePopupMenu();
        HMENU sound = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, kVoiceCmdOpen, "&Open...");
        AppendMenuA(file, MF_STRING, kVoiceCmdSave, "&Save...");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_STRING, kVoiceCmdClose, "E&xit");
        AppendMenuA(sound, MF_STRING, kVoiceCmdPlay, "&Play");
        AppendMenuA(sound, MF_STRING, kVoiceCmdStop, "&Stop");
        AppendMenuA(sound, MF_STRING, kVoiceCmdRecord, "&Record");
        AppendMenuA(sound, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(sound, MF_STRING, kVoiceCmdToStart, "To the &start");
        AppendMenuA(sound, MF_STRING, kVoiceCmdBack, "&Back");
        AppendMenuA(sound, MF_STRING, kVoiceCmdForward, "&Forward");
        AppendMenuA(sound, MF_STRING, kVoiceCmdToEnd, "To the &end");
        // Once attached, the popups belong to the menu bar and are destroyed with it, and the bar
        // with its window.
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sound), "&Sound");
    }
    fWindow = CreateWindowExA(0, kClassName, kWindowTitle, WS_CAPTION | WS_SYSMENU | WS_OVERLAPPED, CW_USEDEFAULT,
                              CW_USEDEFAULT, 336, 160 + (menu ? GetSystemMetrics(SM_CYMENU) : 0), nullptr, menu, nullptr,
                              nullptr);
    if (!fWindow) return -1;
    // Has to come before the timer and UpdateWindow below, since messages that arrive without the
    // pointer never reach the player.
    SetWindowLongPtrA(fWindow, 0, reinterpret_cast<LONG_PTR>(this));
    if (!embedded) {
        SetTimer(fWindow, kIdleTimer, 20, nullptr);
        ShowWindow(fWindow, SW_SHOW);
        UpdateWindow(fWindow);
    }
    return 0;
}

void CVoicePlayer::CloseAWindow(HWND w) {
    Stop(true);
    // WM_DESTROY is handled inside this call, while fWindow and the player pointer are still set.
    // The stand-alone player needs that to post its quit message.
    DestroyWindow(w);
    if (w == fWindow) {
        SetWindowLongPtrA(w, 0, 0);
        fWindow = nullptr;
    }
}

// Calls may nest, because the tracking loops dispatch messages whose handlers prepare again. Just
// the outermost call sets up the DC, and fOwnDC records whether it was fetched here.
void CVoicePlayer::VoicePrepare() {
    if (fPrepareCount++ == 0) {
        if (!fDC && fWindow) {
            fDC = GetDC(fWindow);
            fOwnDC = fDC != nullptr;
        }
        if (fDC) {
            // The drawing code relies on these: DrawStringAtPen on TA_UPDATECP, and EraseARect on
            // the background colour when it has no brush.
            SetTextAlign(fDC, TA_BASELINE | TA_UPDATECP);
            SetBkMode(fDC, TRANSPARENT);
            SetBkColor(fDC, GetSysColor(COLOR_WINDOW));
        }
    }
}

// Must be paired with VoicePrepare. The last one releases a DC fetched there, while one supplied
// from outside is left to its owner. A surplus call does nothing.
void CVoicePlayer::VoiceUnPrepare() {
    if (fPrepareCount > 0 && --fPrepareCount == 0 && fOwnDC) {
        if (fWindow) ReleaseDC(fWindow, fDC);
        fDC = nullptr;
        fOwnDC = false;
    }
}

// Handles at most one message and never waits. False means WM_QUIT was taken; an empty queue gives
// true.
bool CVoicePlayer::Run() {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) return true;
    if (m.message == WM_QUIT) return false;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    return true;
}

// Each action checks its own conditions and doesn't count on the menu being greyed, as UpdateMenus
// runs only when a menu is about to open.
void CVoicePlayer::HandleCommand(int command) {
    bool enough = GotEnoughDataToPlay();
    switch (command) {
    case kVoiceCmdOpen:
        OpenAFile();
        break;
    case kVoiceCmdSave:
        if (!fPlaying && !fRecording && enough) Save();
        break;
    case kVoiceCmdStop:
        Stop(true);
        break;
    case kVoiceCmdRecord:
        if (fRecordControls && !fPlaying && !fRecording && CanRecord()) Record();
        break;
    case kVoiceCmdPlay:
        if (enough && !fPlaying) Play();
        break;
    case kVoiceCmdToStart:
        if (enough) MoveToDataLocation(0, true);
        break;
    case kVoiceCmdBack:
        if (enough) MoveDataLocation(-1024);
        break;
    case kVoiceCmdForward:
        if (enough) MoveDataLocation(1024);
        break;
    case kVoiceCmdToEnd:
        if (enough) MoveToDataLocation(fTotal, true);
        break;
    default:
        break;
    }
}

void CVoicePlayer::UpdateMenus() {
    HMENU menu = fWindow ? GetMenu(fWindow) : nullptr;
    if (!menu) return;
    bool enough = GotEnoughDataToPlay();
    auto adjust = [&](UINT id, bool enabled, bool checked) {
        EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    };
    adjust(kVoiceCmdPlay, enough && !fPlaying, fPlaying);
    adjust(kVoiceCmdStop, enough && fPlaying, false);
    // Relies on the four movement commands having consecutive ids, from kVoiceCmdToStart to
    // kVoiceCmdToEnd.
    for (UINT id = kVoiceCmdToStart; id <= kVoiceCmdToEnd; ++id) adjust(id, enough, false);
    adjust(kVoiceCmdRecord, !fPlaying && fRecordControls && !fRecording, fRecording);
    adjust(kVoiceCmdSave, !fPlaying && enough, false);
}

namespace {

// The open or save dialog of voice files; the chosen file's native path, or
// empty when cancelled.
std::string AskForVoiceFile(tPickType pick) {
    QvFileDialogRequest request;
    request.pick = pick;
    request.initialName = "Untitled.wav";
    request.defaultExtension = "WAV";
    request.filters = {{"WAVE Files (*.wav)", "*.wav"}, {"Old Voice Files (*.qvv)", "*.qvv"}, {"All Files (*.*)", "*.*"}};
    // Opening demands an existing file; saving must also accept new names.
    request.flags = OFN_HIDEREADONLY | (pick == pickOpen ? OFN_FILEMUSTEXIST : 0);
    std::string chosen, native;
    if (!CallOpenSaveModally(request, chosen) || chosen.empty() || !QvPathToNative(chosen.c_str(), native)) return "";
    return native;
}

}  // namespace

void CVoicePlayer::OpenAFile() {
    std::string path = AskForVoiceFile(pickOpen);
    if (!path.empty()) OpenDocument(path);
}

// An existing file of the chosen name is replaced.
void CVoicePlayer::Save() {
    std::string path = AskForVoiceFile(pickSave);
    if (!path.empty()) SaveToFile(path);
}

// Drops the current sound before trying the new file, so a failed open returns -1 with nothing
// loaded. On success it has read just the head: fFile stays open, and later ReadAChunk calls bring
// in the data and start playback.
int CVoicePlayer::OpenDocument(const std::string& path) {
    Stop(true);
    if (fFile) {
        std::fclose(fFile);
        fFile = nullptr;
    }
    FreeStore();
    fConverter.reset();
    fPosition = fFed = fReceived = fTotal = fRecorded = 0;
    fAllDataIn = false;
    // ReposistionSlider needs the old place as an argument and the new one already in fThumb.
    RECT old = fThumb;
    fThumb = fThumbHome;
    ReposistionSlider(old, kIconPosition);
    std::memset(fWaveform, 1, sizeof fWaveform);
    fFile = std::fopen(path.c_str(), "rb");
    if (!fFile) return -1;
    uint8_t head[kFileHeadBytes];
    size_t n = std::fread(head, 1, sizeof head, fFile);
    std::fseek(fFile, 0, SEEK_END);
    long fileLength = std::ftell(fFile);
    if (n < sizeof head || fileLength <= 0) {
        std::fclose(fFile);
        fFile = nullptr;
        return -1;
    }
    // If there is no slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    CreateConverter(0, name.c_str(), head, static_cast<int32_t>(n));
    if (!fConverter) {
        std::fclose(fFile);
        fFile = nullptr;
        return -1;
    }
    InitSoundHeaderFromTQHeader();
    // The data size a header claims is held to what the file has.
    long rest = std::max(0L, fileLength - fHeader.dataOffset);
    // With 10000 bytes in the file and data at offset 60, a claimed 50000 becomes 9940. A claim of
    // 0 means everything after the offset, and 0x3FFFFFFF is the upper limit in either case.
    fTotal = static_cast<int32_t>(std::min<long>(fHeader.dataSize > 0 ? fHeader.dataSize : rest, std::min(rest, 0x3FFFFFFFL)));
    std::fseek(fFile, fHeader.dataOffset, SEEK_SET);
    // The extra byte means that even a sound without data asks for a store that isn't empty.
    if (!GrowStore(static_cast<size_t>(fTotal) + 1)) {
        std::fclose(fFile);
        fFile = nullptr;
        return -1;
    }
    fFileName = name;
    if (fWindow) InvalidateRect(fWindow, nullptr, FALSE);
    fAutoPlay = true;
    return 0;
}

// Reads up to 1024 bytes per call, so loading can share the thread with playback and the mouse. A
// total of 2500 arrives as 1024, 1024 and 452. Does nothing once the file is closed.
void CVoicePlayer::ReadAChunk() {
    if (!fFile) return;
    int32_t want = std::min(kFileChunkBytes, fTotal - fReceived);
    size_t got = want > 0 ? std::fread(fStore.data() + fReceived, 1, static_cast<size_t>(want), fFile) : 0;
    fReceived += static_cast<int32_t>(got);
    // A short read marks the end, whether the data ran out or the read failed. If the total is a
    // multiple of 1024, one more call that reads nothing gets here.
    if (static_cast<int32_t>(got) < kFileChunkBytes) {
        fAllDataIn = true;
        fReceived = std::min(fReceived, fTotal);
        std::fclose(fFile);
        fFile = nullptr;
    } else if (fAutoPlay && !fPlaying && GotEnoughDataToPlay()) {
        fAutoPlay = false;
        Play();
    }
    // A short sound may be complete before the check above was ever met, so it is started here.
    if (fAllDataIn && fAutoPlay && !fPlaying) {
        fAutoPlay = false;
        Play();
    }
}

int CVoicePlayer::SaveToFile(const std::string& path) {
    tTQAudioHdr h{0, kAudioFormatIMAADPCM, 1, kImaBlockAlign, 16, 8000, 0, 0, fTotal};
    uint8_t header[kFileHeadBytes];
    int32_t len = sizeof header;
    // Built before the file is opened, so a failure here leaves an existing file untouched. len
    // goes in as the size of the buffer and comes back as the length of the header.
    if (WriteWaveHeaderIntoBuffer(&h, header, &len) != 0) return -1;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    bool ok = std::fwrite(header, 1, static_cast<size_t>(len), f) == static_cast<size_t>(len) &&
              std::fwrite(fStore.data(), 1, static_cast<size_t>(fTotal), f) == static_cast<size_t>(fTotal);
    // fclose stands first so that it runs even after a failed write. It also flushes the last
    // data, so its failure counts as a failed save.
    ok = std::fclose(f) == 0 && ok;
    // A partly written file is removed rather than left looking like a complete one.
    if (!ok) std::remove(path.c_str());
    return ok ? 0 : -1;
}
