/*
 * Checks that the error numbers 1000 to 1299 turn into the exact message texts of the program's
 * resources, and that numbers without a text give an empty string. The lookups ZOVErrorToString
 * and TQErrorToString write a length-prefixed string into the caller's buffer, and P converts it
 * for comparison with the expected table. Neither lookup takes a resource file as an argument, so
 * the fixture puts its own into the global gpAppResFile before each test and restores the former
 * one afterwards. One test walks the whole range, one covers shared texts and gaps, and one checks
 * that a list of link error codes has texts.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/errors.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "link/errortexts.h"
#include "link/zoverrors.h"
#include "platform/resources.h"

namespace {

// Every error number of the range that has a text, with the text (system charset).
const std::map<int, std::string> kTexts = {
    {1001, "Your version of the Quenvar software is incompatible with the server. Please obtain an updated version."},
    {1002, "Your request cannot be completed because there is not enough memory available on this machine. Please close some of your windows and try again."},
    {1003, "The user ID or password is not valid. Check that you have entered your user ID and password correctly."},
    {1004, "There is a problem with the communication link. Please Quit and log in again."},
    {1005, "That object no longer exists."},
    {1006, "Sorry, that document is damaged and cannot be accessed."},
    {1007, "Sorry, that document is damaged and cannot be accessed."},
    {1008, "That object is read-only."},
    {1009, "Your changes could not be saved."},
    {1010, "You are not connected to the Quenvar server. Please log in again."},
    {1011, "That feature is not yet implemented. Check that you have the latest version of the Quenvar software."},
    {1012, "The communication link has failed. Your requests can no longer be transmitted to the server. Please Quit and log in again."},
    {1013, "You are already logged in."},
    {1014, "You cannot perform that function on the selected object(s)."},
    {1015, "You request cannot be completed because you do not have any objects open."},
    {1016, "An error has occurred on the Quenvar server. Please contact your administrator and report the problem."},
    {1017, "That feature is not yet implemented. Check that you have the latest version of the Quenvar software."},
    {1018, "Your request cannot be completed because you have reached a server limit."},
    {1019, "An error has occurred on the Quenvar server. Please contact your administrator and report the problem."},
    {1020, "An error has occurred on the Quenvar server. Please contact your administrator and report the problem."},
    {1021, "You cannot access that object because someone else already has exclusive access to it."},
    {1022, "You cannot delete a Conference or Folder that is not empty."},
    {1023, "Cannot insert a name here."},
    {1024, "Your message cannot be delivered at this time because the server is busy. Please try again later."},
    {1025, "<Obsolete>"},
    {1026, "That message has already been sent. To resend it use the Forward command."},
    {1027, "The communication link has failed. Your requests can no longer be transmitted to the server. Please Quit and log in again."},
    {1028, "The name you have chosen is illegal, contains invalid characters or is blank."},
    {1029, "Sorry, only the administrator can perform that function."},
    {1030, "Sorry, you are not permitted to perform that function."},
    {1031, "That user ID is already registered. Please choose another user ID."},
    {1032, "You cannot make an alias to the selected object."},
    {1033, "That name is already taken. Please choose a different name."},
    {1034, "There is no response from the modem."},
    {1035, "Invalid user name or password."},
    {1036, "Sorry. You can only reply to a message."},
    {1037, "The conference is full. Please delete some items."},
    {1038, "The User Directory is locked. If problem persists, restart the Quenvar Server."},
    {1039, "A file system error has occurred on the Quenvar server. Please report the problem to your System Administrator."},
    {1040, "Sorry, you can only forward messages."},
    {1041, "Sorry, this message may not be sent until it has been properly addressed."},
    {1042, "Sorry, your command could not be completed because the server has run out of disk space. Please contact your administrator and report the problem."},
    {1043, "Sorry, a r\xe9sum\xe9 does not exist for this user."},
    {1044, "Sorry there is no Quenvar server with that name on the network. Check your connection setup."},
    {1045, "Duplicate server name."},
    {1046, "Sorry your access privileges do not allow you to log in over the network. You may only log in through a modem."},
    {1047, "Sorry, cannot add a user with that class."},
    {1048, "That object could not be opened because the original has been deleted."},
    {1049, "Your daily time limit has been used up. You must wait until tomorrow before logging in again."},
    {1050, "Sorry, the user Directory may be inconsistent. Please contact your administrator and report the problem."},
    {1051, "Sorry, that user has already logged off."},
    {1052, "Sorry, that user is running an old user interface."},
    {1053, "Sorry, you cannot connect to the server at this time because connections have been disabled. Please try again later."},
    {1054, "Modem returned an error. Check that you have selected the correct modem type."},
    {1055, "The Communications Toolbox has not been installed."},
    {1056, "The Communications tool is missing or incorrectly configured."},
    {1057, "Serial port is in use by another application, driver or the operating system. Please check the selected port."},
    {1058, "The selected serial port is not available."},
    {1059, "Sorry, that person would prefer not to chat at this time."},
    {1060, "Sorry, there is no conference with that name."},
    {1061, "The modem has lost the carrier. This may have been caused by a poor telephone connection or you may have enabled carrier detection without the appropriate cable. Please connect again. "},
    {1062, "End of thread."},
    {1063, "Servers cannot connect.  Duplicate site IDs. "},
    {1064, "Gateway option not installed."},
    {1065, "Cannot continue transfer."},
    {1066, "Sorry, that is an incomplete file."},
    {1067, "Sorry, you cannot edit a document before it has been completely received."},
    {1069, "The database extension which handles this query form is not available on the server."},
    {1070, "The object you have accessed is on a disk which is not currently available to the server."},
    {1071, "You cannot move that object between disks."},
    {1072, "There is a problem with your connection setup."},
    {1073, "The Server does not have your interface option installed."},
    {1074, "Could not find the IPX driver."},
    {1075, "Could not open a network socket."},
    {1076, "The Windows option has not been installed on the server."},
    {1077, "Your message could not be sent because it contains partially attached files. You must complete the upload of the attachments, or delete them, before sending the message."},
    {1078, "This message cannot be un-sent."},
    {1079, "Autoforward loop detected."},
    {1080, "The name you have chosen already exists in the Directory. Please choose a different name."},
    {1081, "Item could not be found. It may have been deleted by another user."},
    {1082, "You cannot perform that function until you have saved the settings for the first time."},
    {1083, "An error was encountered during the processing of the connection script. Please check that the script is correct."},
    {1084, "Warning: this object is currently being edited by another user. You have been granted read-only access."},
    {1085, "Could not open a connection to MacTCP."},
    {1086, "Could not open a connection to OpenTransport TCP. Check that the OpenTptInternetLib Shared Library is in your Extensions folder."},
    {1087, "Could not open an AppleTalk connection. Check to see if you have AppleTalk turned on."},
    {1088, "Could not open an OpenTransport AppleTalk connection. Check that the OpenTptAppleTalkLib Shared Library is in your Extensions folder and AppleTalk is turned on."},
    {1090, "Gateway connection dropped."},
    {1092, "Your request cannot be completed because you have reached your session memory limit. Please close some of your windows and try again."},
    {1093, "Your request cannot be completed because it would exceed your disk space quota. Please delete some files and try again."},
    {1094, "Warning: You are currently over your disk space quota and have been granted read-only access. You must delete some files before you can edit this object."},
    {1095, "The  alias you have chosen already exists in the Directory. Please choose a different alias."},
    {1096, "You cannot perform that function until you have read the message."},
    {1097, "No calendar found."},
    {1099, "That password was used recently. You must use a different password."},
    {1101, "Password must contain a combination of numbers, letters or punctuation."},
    {1102, "Password is too short. Please choose a longer password."},
    {1103, "Password has expired."},
    {1104, "Your request cannot be completed because there is not enough memory available on the server. Please close some of your windows and try again."},
    {1107, "This file you have requested cannot be transferred because it is on the server's restricted list."},
    {1201, "Sorry, Quenvar has run out of memory."},
    {1202, "The ZOV files or folder is missing."},
    {1203, "The Modem files or folder is missing."},
    {1204, "ZOV file configured incorrectly."},
    {1205, "Warning: a timeout error has occurred."},
    {1206, "There is no response from the server modem. Check that the phone number is correct and that you have selected the correct modem."},
    {1207, "Host does not appear to be a Quenvar Server. Check the phone number, the modem type, hardware handshake settings and cable, and auto speed setting."},
    {1208, "Warning! The connection's request queue is out of sync. If the application behaves strangely, disconnect and then reconnect."},
    {1209, "Cannot open file. "},
    {1210, "File Transfer Failed because "},
    {1211, "Sorry, to resume a partially attached file the names must match."},
    {1212, "Sorry, that request was not handled."},
    {1213, "You cannot place more than 64K of data into a form field."},
    {1233, "Port In Use"},
    {1234, "The port you have selected in the connection setup is currently in use by another application or driver. To override, and use the port anyway press Override."},
    {1235, "Override"},
    {1236, "Cancel"},
};

// Copies a length-prefixed string: byte 0 holds the count and the characters start at byte 1. For
// the bytes 4, 'B', 'U', 'S', 'Y' it takes four characters from s + 1 and returns "BUSY". The
// count decides where the text ends, not a terminating zero, so a length of 0 gives an empty
// string whatever lies behind it.
std::string P(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Lends each test a resource file of its own through the global. googletest builds a new fixture
// object for each test, so nothing carries over between tests except gpAppResFile, which TearDown
// must put back.
class LinkErrorTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // The former pointer has to be saved before the global is overwritten below, or TearDown
        // would have nothing to restore.
        saved_ = gpAppResFile;
        app_ = new CWinResFile;
        // The constructor takes no arguments, so the object gets its module here. This comes
        // before the global is set, so that gpAppResFile does not point to a file that is not yet
        // initialised.
        app_->IByInstance(QvProgramInstance());
        gpAppResFile = app_;
    }
    void TearDown() override {
        // Restoring comes before Dispose, so the global does not point to the fixture's file while
        // it is being disposed of or after.
        gpAppResFile = saved_;
        // The file made with new in SetUp is given up through its own Dispose, not through delete.
        app_->Dispose();
    }
    // The file that was installed before the test, not owned here. It may be null, and null is
    // then what TearDown puts back.
    CResFile* saved_ = nullptr;
    // Owned by the fixture from SetUp until the Dispose in TearDown.
    CWinResFile* app_ = nullptr;
};

// Works in both directions: a number in the table must show its text, and a number missing from it
// must show none. A text added to the resources for an unlisted number therefore fails here until
// the table has it too.
TEST_F(LinkErrorTexts, EveryNumberOfTheRangeShowsItsText) {
    // A std::map silently drops a second entry with the same key, so the count catches a number
    // typed twice in the table. Adding or removing a text means changing this figure as well.
    // ASSERT ends the test here, since a wrong table would make the loop's results meaningless.
    ASSERT_EQ(kTexts.size(), 117u);
    for (int error = 1000; error <= 1299; ++error) {
        // Left uninitialised, so a number without a text passes only if the lookup itself writes a
        // length of 0.
        Str255 text;
        ZOVErrorToString(error, text);
        auto it = kTexts.find(error);
        // For 1005 this is the table's sentence; for 1068, which has no entry, it is the empty
        // string. The comparison is byte for byte, so the blank at the end of 1210 and the single
        // byte 0xE9 for each accented letter of 1043 count too.
        std::string want = it == kTexts.end() ? "" : it->second;
        // Texts longer than 255 characters do not occur in the range.
        EXPECT_EQ(P(text), want) << error;
        // A separate buffer, so that the second lookup cannot pass on what the first one left
        // behind.
        Str255 general;
        TQErrorToString(error, general);
        // Within this range the general lookup must agree with the link layer's own. EXPECT lets
        // the loop go on after a mismatch, and the number is printed because the texts alone would
        // not identify it: 1019 and 1020, for instance, read the same.
        EXPECT_EQ(P(general), want) << error;
    }
}

// Pins a few cases by hand, independently of the table, so a mistake made in both the table and
// the loop above would still show.
TEST_F(LinkErrorTexts, SharedTextsAndNumbersWithout) {
    Str255 a, b;
    ZOVErrorToString(1005, a);
    EXPECT_EQ(P(a), "That object no longer exists.");
    ZOVErrorToString(1006, a);
    // The second result goes into b, because a must keep the text of 1006 for the comparison.
    ZOVErrorToString(1007, b);
    EXPECT_EQ(P(a), P(b));
    // Two empty strings would also be equal, so the wording is checked as well.
    EXPECT_EQ(P(a), "Sorry, that document is damaged and cannot be accessed.");
    // These are the two ends of the range, gaps inside it such as 1068 and 1098, two link string
    // codes, and 999 and 4105, which lie outside it.
    for (int none : {1000, 1068, 1098, 1100, 1200, 1299, kZOVErrLinkString34, kZOVErrLinkString58, 999, 4105}) {
        // On the first pass the buffer still holds the text of 1006, so a lookup that left it
        // untouched for 1000 would be caught by the length check.
        ZOVErrorToString(none, a);
        EXPECT_EQ(a[0], 0) << none;
    }
    // A report of a number without a text shows only its free text and its tag.
    char line[256];
    TQFormatErrStr(1, 1000, 0, "while sending", line);
    // The error text is empty, but the space in front of the free text stays, so the line begins
    // with a blank. The tag is the number passed as the second argument.
    EXPECT_STREQ(line, " while sending [1000]");
}

TEST_F(LinkErrorTexts, EveryErrorTheLinkLayerRaisesHasAText) {
    // The list is kept by hand: a new error code is covered only once it is added here.
    for (int error : {kZOVErrMemory, kZOVErrBadPacket, kZOVErrSocksWait, kZOVErrSocksRefused, kZOVErrNoBuffers,
                      kZOVErrUnsupported, kZOVErrAddrText, kZOVErrLinkFailed, kZOVErrModemTimeout,
                      kZOVErrUnreachable, kZOVErrModemError, kZOVErrCarrierLost, kZOVErrBadSetup,
                      kZOVErrWaitForTimeout}) {
        Str255 text;
        ZOVErrorToString(error, text);
        // Only a length above zero is asked for; the wording is the concern of the range test.
        EXPECT_GT(text[0], 0) << error;
    }
}

}  // namespace
