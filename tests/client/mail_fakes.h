// Envelope and body doubles that log what a mail text puts into a message.
#pragma once

#include <string>
#include <vector>

#include "client/mailto.h"

namespace mailtest {

// Turns each call into one string in call order, so a test can compare a whole fill with a list.
// The three SetField methods first ask HasBox: for a missing box they return false and log
// nothing.
class FakeEnvelope : public CMailEnvelopeTarget {
public:
    void RemoveNames(int fieldID) override { log.push_back("remove " + std::to_string(fieldID)); }
    void Validate1Name(int fieldID, const std::string& name) override {
        log.push_back("name " + std::to_string(fieldID) + " [" + name + "]");
    }
    void ShowBcc() override { log.push_back("show bcc"); }
    // Opens no file and reports 0, so the log shows which paths the caller let through.
    int AttachByPath(const std::string& path) override {
        log.push_back("attach " + path);
        return 0;
    }
    void SetDeleteAfterAttaching(bool on) override { log.push_back(on ? "delete on" : "delete off"); }
    bool SetFieldText(int fieldID, int32_t index, const std::string& text) override {
        if (!HasBox(fieldID)) return false;
        log.push_back("text " + std::to_string(fieldID) + "/" + std::to_string(index) + " [" + text + "]");
        return true;
    }
    bool SetFieldLong(int fieldID, int32_t index, int32_t value) override {
        if (!HasBox(fieldID)) return false;
        log.push_back("long " + std::to_string(fieldID) + "/" + std::to_string(index) + " " + std::to_string(value));
        return true;
    }
    bool SetFieldBinary(int fieldID, int32_t index, const uint8_t* data, int32_t length) override {
        if (!HasBox(fieldID)) return false;
        // The bytes are copied by length, so zero bytes inside the data stay in the logged string.
        log.push_back("blob " + std::to_string(fieldID) + "/" + std::to_string(index) + " [" +
                      std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)) + "]");
        return true;
    }
    // Boxes exist unless listed in missingBoxes, so a fresh double accepts any field number.
    bool HasBox(int fieldID) const {
        for (int missing : missingBoxes)
            if (missing == fieldID) return false;
        return true;
    }

    std::vector<std::string> log;
    std::vector<int> missingBoxes;
};

// Writes into a log it doesn't own. Given the envelope's log, both doubles record one common
// sequence; that log must outlive the body. A null log works only as long as neither method is
// called.
class FakeBody : public CMailBodyTarget {
public:
    explicit FakeBody(std::vector<std::string>* shared) : log(shared) {}
    void PasteStyledText(const std::string& text) override { log->push_back("body [" + text + "]"); }
    void BecomeFocus() override { log->push_back("focus body"); }
    std::vector<std::string>* log;
};

}  // namespace mailtest
