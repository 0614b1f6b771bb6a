// The user menu of a person named in a window: which of the résumé commands
// (Résumé 150, Open User Desktop 206, Open User Calendar 377, Open User Info
// Form 378, Open User Preferences 380) and Create Mail To (349) the
// right-click menu of a name offers, by the server's features and the
// person's class.
#pragma once

#include <cstdint>
#include <vector>

// Server features the user menu depends on.
inline constexpr uint32_t kFeatureResumes = 0x4;
inline constexpr uint32_t kFeatureInfoForms = 0x400000;
inline constexpr uint32_t kFeaturePersonPrefs = 0x80;

enum : long {
    kCmdResume = 150,
    kCmdOpenUserDesktop = 206,
    kCmdCreateMailTo = 349,
    kCmdOpenUserCalendar = 377,
    kCmdOpenUserInfoForm = 378,
    kCmdOpenUserHomePage = 379,
    kCmdOpenUserPrefs = 380,
    kCmdCallUser = 381,
    kCmdInviteUserToChat = 382,
};

// The commands of the user menu in their order; 0 stands for a separator.
std::vector<long> ResumeMenuCommands(uint32_t features, int userClass);
// Adds the user menu to the menu being prepared (the current right-click
// menu), each command only when `offered` says so.
void BuildResumeRightMouseMenu(uint32_t features, int userClass, bool (*offered)(long command, void* data),
                               void* data);
