/*
 * Builds the right-click menu for a person in two steps. ResumeMenuCommands lists the commands in
 * menu order, and BuildResumeRightMouseMenu drops those the caller's callback refuses and enables
 * the rest on gMenuBar.
 */
#include "objects/resume.h"

#include "foundation/menubar.h"

std::vector<long> ResumeMenuCommands(uint32_t features, int userClass) {
    const bool resumes = (features & kFeatureResumes) != 0;
    const bool infoForms = (features & kFeatureInfoForms) != 0;
    const bool prefs = (features & kFeaturePersonPrefs) != 0;
    std::vector<long> out;
    // The people a message can be written to (classes 1, 5 and 8) also
    // offer their calendar and Create Mail To; the classes 17 to 20 their
    // calendar only.
    const bool person = userClass == 1 || userClass == 5 || userClass == 8;
    // These classes get the calendar before Résumé, the person classes after the info form, so the
    // two tests cannot be merged without changing the order.
    if ((userClass >= 17 && userClass <= 20) && resumes) out.push_back(kCmdOpenUserCalendar);
    if (resumes) out.push_back(kCmdResume);
    if (infoForms) out.push_back(kCmdOpenUserInfoForm);
    if (person && resumes) out.push_back(kCmdOpenUserCalendar);
    if (prefs) {
        out.push_back(kCmdOpenUserPrefs);
        out.push_back(kCmdOpenUserDesktop);
    }
    if (person) {
        out.push_back(0);
        out.push_back(kCmdCreateMailTo);
    }
    return out;
}

void BuildResumeRightMouseMenu(uint32_t features, int userClass, bool (*offered)(long command, void* data),
                               void* data) {
    if (!gMenuBar) return;
    // Separators bypass the callback, and a null callback lets each command through.
    for (long command : ResumeMenuCommands(features, userClass))
        if (command == 0 || !offered || offered(command, data)) gMenuBar->EnableCmd(static_cast<int32_t>(command));
}
