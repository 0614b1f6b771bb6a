// Choice fields in the harness: where the rows of a field's pop-down lie on the
// screen, and the playing of a time-scripted drag over a form.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "platform/winuser.h"

class CForm;
class CFieldWithChoices;

namespace qvharness {

// The screen centres of the first `rows` rows (at most as many as it has) of the field's pop-down, found by
// opening it from its button and closing it again.
std::vector<POINT> PopDownRowCentres(CForm* form, CFieldWithChoices* field, int rows);

// The screen point of a point of the form.
POINT FormToScreen(CForm* form, int x, int y);

// One scripted mouse state: milliseconds after the start, screen point, buttons.
using tMouseStep = std::tuple<DWORD, POINT, unsigned>;

// Plays the steps on the fake clock, pumping the queue until the last one was
// applied, then runs what they posted.
void PlayMouseSteps(const std::vector<tMouseStep>& steps);

}  // namespace qvharness
