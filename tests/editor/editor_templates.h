// The editor's dialog templates as the program ships them, built with the form
// fixture builders from the layouts the tests describe, and the resource
// script text of a template (for regenerating resources/editordialogs.rc).
#pragma once

#include <cstdint>
#include <string>

#include "tests/framework/form_fixtures.h"

namespace edtemplates {

using formfixtures::Bytes;

// 'QVft' 313 "Find" and 312 "Replace": labels 1100 (and 1101), the find text
// 1000 (and the replacement 1001) as combo boxes, the check boxes 1003, 1005,
// 1006 and 1007, the status line 1008 and the buttons 1010 (Find Next, 146,
// default), 1014 (Find Previous, 527), 1011 (Cancel, 4), 1012 (Replace...,
// 522 / Replace, 524) and, in 312, 1013 (Replace All, 525).
Bytes FindTemplate();
Bytes ReplaceTemplate();
// 'QVft' 314 "Paste Special", 150 x 245: label 1001, list 1000, check box 1002,
// buttons 2000 (OK, 100, default) and 2001 (Cancel, 101).
Bytes PasteSpecialTemplate();
// 'QVft' 300 "Format Text": font 1017, size 1018, colour 1016, the faces
// 1000-1004, quoted 1005, placement 1006 and the buttons OK (100), Cancel
// (101), Use Default (105) and Save as Default (5).
Bytes TextPropTemplate();
// 'QVft' 301 "Format Paragraphs": alignment 1014, space above 1015, line
// space 1024, left side 1006, right side 1007, first line 1008, default tabs
// 1010, new tab 1023, the tab rows 1011, the buttons 1000-1005 (562-567),
// Add to List 1012 (553), Clear Selected 1013 (554), OK, Cancel, Use Default
// and Save as Default.
Bytes ParaPropTemplate();
// 'QVft' 302 "Format Link": URL 1000, Test 1001 (600), title 1003, window
// choice 1004, window name 1002, close box 1006, List Links 1005 (706).
Bytes LinkPropTemplate();
// 'QVft' 303 "Format Marker": name 1000, List Markers 1001 (705).
Bytes MarkerPropTemplate();
// 'QVft' 308 "Format Image": name 1008, type 1009, length 1010, alignment
// 1000, spacing 1001, height 1002, width 1003, view size 1006, keep aspect
// 1007, Save... (161), Open... (504), Replace... 1013 (540), Use Default (105).
Bytes ImagePropTemplate();
// 'QVft' 145 "Spell Checker", 330 x 420: the labels 1000-1002, the unknown
// word 1003, the replacement 1004, the suggestion rows 1021, the buttons Skip
// 1008 (516, default), Replace 1006 (518), Skip All 1009 (517), Replace All
// 1007 (519), Add Word 1014 (520), Send Now 1010 (526), Cancel 1020 (101) and
// Save 1022 (528), the counts 1005 and 1011 with their labels 1015 and 1017,
// and the option check boxes 1012, 1026, 1028, 1027, 1018, 1019 and 1013.
Bytes SpellTemplate();
// 'QVft' 306 "Marker List" and 315 "Link List": the rows 1000 (a fixed list of
// text rows), Show 1001 (704), Rename... / Edit... 1002 (530), in the link
// list Open... 1003 (600), and Close 1004 (101).
Bytes MarkerListTemplate();
// 'QVft' 307 "Format Horizontal Line": thickness 1000, width 1001 (tenths of a
// percent), colour 1002, visible 1003, space above 1004.
Bytes RulePropTemplate();
// 'QVft' 309 "Format Margins" and 320 "Format Background": margins 1000-1003,
// position 1004, image name 1007, length 1008, type 1009, colour 1010, use
// colour 1011, use image 1012, Choose... (540), Save... (161), Open... (504),
// and in 309 Save as Default (5).
Bytes MarginsTemplate();
Bytes BackgroundTemplate();
Bytes LinkListTemplate();

// The template's bytes as the lines of a resource script entry.
std::string RcText(int id, const Bytes& bytes);

}  // namespace edtemplates
