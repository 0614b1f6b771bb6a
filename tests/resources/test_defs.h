/*
 * Integer macros, one in parentheses and two without, and nothing else.
 */
#pragma once
#define IDM_OPEN 100
#define IDM_QUIT (101)
#define TEST_TYPE 300
