// A fake ISDN controller below the CAPI function table. It decodes every
// message the program puts with libcapi20's capi_message2cmsg, records it, and
// answers like a controller would: confirmations and indications are encoded
// with capi_cmsg2message and handed out one by one by get_message. It keeps
// track of the indications still waiting for their response and of the data
// blocks of DATA_B3_IND that the program has not given back.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "link/transports/capi_lib.h"

namespace capifake {

// Moving a Sent keeps raw's heap buffer, so the pointers in m survive growth of the sent vector. A
// copy's m still points into the raw of the original, which must outlive it.
struct Sent {
    std::vector<uint8_t> raw;   // the message as put
    _cmsg m;                    // decoded (structures point into raw)
    std::vector<uint8_t> data;  // DATA_B3_REQ payload
    uint16_t Cmd() const { return static_cast<uint16_t>(m.Command << 8 | m.Subcommand); }
};

// Packs the command into the high byte and the subcommand into the low one, so CONNECT_REQ (0x02,
// 0x80) is 0x0280. failPutOf, SentCommands and LastSent use this form.
inline constexpr uint16_t Cmd(uint8_t command, uint8_t sub) { return static_cast<uint16_t>(command << 8 | sub); }

// The table's functions are plain static functions without an object, so they find the controller
// through Current. Only one may therefore be alive at a time, and it must outlive all CAPI calls
// of the code under test.
class FakeController {
public:
    static FakeController*& Current() {
        static FakeController* c = nullptr;
        return c;
    }

    FakeController() {
        // Current is set before the table goes in, because the table's functions use it without a
        // null check; the destructor undoes both in the opposite order.
        Current() = this;
        old_ = CapiSetFunctions(&kTable);
    }
    ~FakeController() {
        CapiSetFunctions(old_);
        Current() = nullptr;
    }

    // Set-up.
    bool installed = true;
    int controllers = 1;
    int bChannels = 2;
    std::string manufacturer = "FakeISDN";
    unsigned registerError = 0;
    unsigned connectInfo = 0;       // Info of CONNECT_CONF
    unsigned dataConfInfo = 0;      // Info of DATA_B3_CONF
    unsigned failPutOf = 0;         // put_message refuses this command (Cmd form) with 0x1103
    bool autoProgress = true;       // CONNECT_ACTIVE_IND etc. follow by themselves
    uint16_t disconnectReason = 0x3490;

    // What happened.
    int registers = 0;
    int releases = 0;
    unsigned applId = 0;
    std::vector<Sent> sent;
    std::map<uint32_t, uint16_t> unanswered;  // message number -> command of indications
    std::map<uint16_t, std::vector<uint8_t>> heldBlocks;  // DATA_B3_IND handle -> block

    uint32_t plci = 0x0101;     // controller 1, PLCI 1
    uint32_t ncci = 0x010101;   // NCCI 1 on that PLCI

    std::vector<uint16_t> SentCommands() const {
        std::vector<uint16_t> out;
        for (auto& s : sent) out.push_back(s.Cmd());
        return out;
    }
    // Searches from the newest message back. The pointer leads into sent, so it holds only until
    // the next message is put.
    const Sent* LastSent(uint16_t cmd) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->Cmd() == cmd) return &*it;
        return nullptr;
    }
    size_t Pending() const { return inbox_.size(); }

    // Queues an indication; fill sets its parameters.
    void Indicate(uint8_t command, uint32_t address, const std::function<void(_cmsg&)>& fill = {}) {
        _cmsg m;
        // The number is raised first, so indications count from 0x101. The response has to repeat
        // it for React to clear the entry in unanswered.
        CapiCmsgHeader(&m, static_cast<_cword>(applId), command, CAPI_IND, ++msgNum_, address);
        if (fill) fill(m);
        unanswered[m.Messagenumber] = Cmd(command, CAPI_IND);
        Queue(m);
    }
    void Confirm(uint8_t command, uint32_t address, uint16_t messageNumber, unsigned info,
                 const std::function<void(_cmsg&)>& fill = {}) {
        // Repeats the request's message number so that the program can match the two. Nothing goes
        // into unanswered, since a confirmation gets no response.
        _cmsg m;
        CapiCmsgHeader(&m, static_cast<_cword>(applId), command, CAPI_CONF, messageNumber, address);
        m.Info = static_cast<_cword>(info);
        if (fill) fill(m);
        Queue(m);
    }
    // A DATA_B3_IND carrying bytes; the block stays held until DATA_B3_RESP.
    void SendData(const std::string& bytes) {
        uint16_t handle = ++handle_;
        heldBlocks[handle] = std::vector<uint8_t>(bytes.begin(), bytes.end());
        // An empty vector may give a null data pointer, so an empty block points at empty_
        // instead.
        uint8_t* p = heldBlocks[handle].empty() ? empty_ : heldBlocks[handle].data();
        Indicate(CAPI_DATA_B3, ncci, [&](_cmsg& m) {
            m.Data = p;
            m.DataLength = static_cast<_cword>(bytes.size());
            m.DataHandle = handle;
        });
    }
    // An incoming call from a calling party number (digits after type 0x01 / presentation 0x80).
    void IncomingCall(const std::string& digits) {
        // The leading byte counts what follows it: "123" gives 5, then 0x01, 0x80 and the three
        // digits.
        callingStruct_.assign({static_cast<uint8_t>(digits.size() + 2), 0x01, 0x80});
        callingStruct_.insert(callingStruct_.end(), digits.begin(), digits.end());
        Indicate(CAPI_CONNECT, plci, [&](_cmsg& m) {
            m.CIPValue = 2;
            m.CallingPartyNumber = callingStruct_.data();
        });
    }

private:
    void Queue(_cmsg& m) {
        std::vector<uint8_t> buf(2048);
        CapiCmsg2Message(&m, buf.data());
        // The first two bytes hold the total length, low byte first, so 0x0E 0x01 means 270; the
        // spare room is cut off.
        buf.resize(buf[0] | buf[1] << 8);
        inbox_.push_back(std::move(buf));
    }

    unsigned Put(unsigned appl, unsigned char* msg) {
        Sent s;
        unsigned len = msg[0] | msg[1] << 8;
        s.raw.assign(msg, msg + len);
        std::memset(&s.m, 0, sizeof s.m);
        uint16_t cmd = Cmd(msg[4], msg[5]);
        // A refused message is neither recorded in sent nor answered.
        if (failPutOf && cmd == failPutOf) return 0x1103;
        // Stored first and decoded in place, so that the pointers in m refer to the stored raw and
        // not to the program's buffer.
        sent.push_back(std::move(s));
        Sent& r = sent.back();
        CapiMessage2Cmsg(&r.m, r.raw.data());
        // The payload lies outside the message in the program's own memory, so it is copied while
        // the pointer is still good.
        if (cmd == Cmd(CAPI_DATA_B3, CAPI_REQ) && r.m.Data)
            r.data.assign(r.m.Data, r.m.Data + r.m.DataLength);
        (void)appl;
        React(r.m);
        return 0;
    }

    void React(const _cmsg& m) {
        if (m.Subcommand == CAPI_RESP) {
            auto it = unanswered.find(m.Messagenumber);
            // A response clears its indication only if the command matches too; otherwise the
            // entry stays in unanswered for a test to see.
            if (it != unanswered.end() && (it->second >> 8) == m.Command) unanswered.erase(it);
            if (m.Command == CAPI_DATA_B3) heldBlocks.erase(m.DataHandle);
            return;
        }
        switch (m.Command) {
            case CAPI_LISTEN:
                Confirm(CAPI_LISTEN, m.adr.adrController, m.Messagenumber, 0);
                break;
            case CAPI_CONNECT:
                // A failed connect has no PLCI, so its confirmation carries the controller's
                // address and no CONNECT_ACTIVE_IND follows.
                Confirm(CAPI_CONNECT, connectInfo ? m.adr.adrController : plci, m.Messagenumber, connectInfo);
                if (!connectInfo && autoProgress) Indicate(CAPI_CONNECT_ACTIVE, plci);
                break;
            case CAPI_CONNECT_B3:
                Confirm(CAPI_CONNECT_B3, ncci, m.Messagenumber, 0);
                if (autoProgress) Indicate(CAPI_CONNECT_B3_ACTIVE, ncci);
                break;
            case CAPI_DATA_B3:
                Confirm(CAPI_DATA_B3, m.adr.adrNCCI, m.Messagenumber, dataConfInfo,
                        [&](_cmsg& c) { c.DataHandle = m.DataHandle; });
                break;
            case CAPI_DISCONNECT_B3:
                Confirm(CAPI_DISCONNECT_B3, m.adr.adrNCCI, m.Messagenumber, 0);
                if (autoProgress) Indicate(CAPI_DISCONNECT_B3, ncci, [](_cmsg& i) { i.Reason_B3 = 0; });
                break;
            case CAPI_DISCONNECT:
                Confirm(CAPI_DISCONNECT, m.adr.adrPLCI, m.Messagenumber, 0);
                // Without autoProgress the exchange stops at the confirmation, and a test sends
                // the indication itself through Indicate.
                if (autoProgress) {
                    uint16_t reason = disconnectReason;
                    Indicate(CAPI_DISCONNECT, plci, [reason](_cmsg& i) { i.Reason = reason; });
                }
                break;
            default:
                break;
        }
    }

    unsigned Get(unsigned, unsigned char** msg) {
        if (inbox_.empty()) return kCapiQueueEmpty;
        // The message is kept in current_ because the program gets only a pointer, which is good
        // until the next message is fetched.
        current_ = std::move(inbox_.front());
        inbox_.pop_front();
        *msg = current_.data();
        return 0;
    }

    static unsigned SRegister(unsigned, unsigned, unsigned, unsigned* appl) {
        auto* c = Current();
        if (c->registerError) return c->registerError;
        ++c->registers;
        c->applId = 5;
        *appl = c->applId;
        return 0;
    }
    static unsigned SRelease(unsigned) {
        ++Current()->releases;
        return 0;
    }
    static unsigned SPut(unsigned appl, unsigned char* msg) { return Current()->Put(appl, msg); }
    static unsigned SGet(unsigned appl, unsigned char** msg) { return Current()->Get(appl, msg); }
    // Returns at once even with an empty queue; the caller learns that from SGet.
    static unsigned SWait(unsigned, struct timeval*) { return 0; }
    static unsigned char* SManufacturer(unsigned, unsigned char* buf) {
        std::strncpy(reinterpret_cast<char*>(buf), Current()->manufacturer.c_str(), 63);
        return buf;
    }
    static unsigned char* SVersion(unsigned, unsigned char* buf) {
        uint32_t v[4] = {2, 0, 1, 7};
        std::memcpy(buf, v, sizeof v);
        return buf;
    }
    static unsigned char* SSerial(unsigned, unsigned char* buf) {
        std::strcpy(reinterpret_cast<char*>(buf), "0000042");
        return buf;
    }
    static unsigned SProfile(unsigned ctrl, unsigned char* buf) {
        auto* c = Current();
        std::memset(buf, 0, 64);
        buf[0] = static_cast<unsigned char>(c->controllers);
        // Controller 0 asks only for the number of controllers; the B channel count is filled in
        // for a specific one.
        if (ctrl != 0) buf[2] = static_cast<unsigned char>(c->bChannels);
        return 0;
    }
    static unsigned SInstalled() { return Current()->installed ? 0 : kCapiNotInstalled; }

    // The entries are matched by position, so their order must follow the members of
    // tCapiFunctions.
    static constexpr tCapiFunctions kTable = {SRegister,     SRelease, SPut,    SGet,     SWait,
                                              SManufacturer, SVersion, SSerial, SProfile, SInstalled};

    const tCapiFunctions* old_ = nullptr;
    std::deque<std::vector<uint8_t>> inbox_;
    std::vector<uint8_t> current_;
    std::vector<uint8_t> callingStruct_;
    uint16_t msgNum_ = 0x100;
    uint16_t handle_ = 0;
    uint8_t empty_[1] = {0};
};

}  // namespace capifake
