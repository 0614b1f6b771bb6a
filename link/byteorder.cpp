/*
 * Reverses the byte order of the multi-byte fields in request and reply records, in place, at
 * offsets chosen by the message code and often by a subtype inside the record. The work is split
 * in pairs: QVConvertRequest with QVPostConvertRequest, and QVPreConvertReply with QVConvertReply.
 * A field is swapped by one half of its pair, because a second swap would undo the first. Subtypes
 * are read as little-endian words, so call order matters where one half swaps a word the other
 * branches on. Strings go through ZOVStrToQV in requests and ZOVStrFromQV in replies.
 */
#include "link/byteorder.h"

#include <initializer_list>

#include "link/strhooks.h"

// Works byte by byte, so p needs no alignment; request code 50 has a word at the odd offset 29.
// Swapping twice restores the original, which lets one offset list serve both directions.
void ZOVSwap16(uint8_t* p) {
    uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
}

// Exchanges the outer pair, then the inner one: 11 22 33 44 becomes 44 33 22 11.
void ZOVSwap32(uint8_t* p) {
    uint8_t t = p[0];
    p[0] = p[3];
    p[3] = t;
    t = p[1];
    p[1] = p[2];
    p[2] = t;
}

// Shifts make the result independent of the host's byte order: bytes 34 12 give 0x1234. A word
// still in big-endian order comes out reversed, so subtype 6 stored as 00 06 reads as 1536.
uint16_t ZOVGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ZOVGet32(const uint8_t* p) {
    // Each byte is widened before its shift, which keeps the top byte out of the sign bit of an
    // int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void ZOVPut16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void ZOVPut32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

namespace {

// Offsets are in bytes from r. An offset listed twice would be swapped back to where it started.
inline void S16(uint8_t* r, std::initializer_list<int> offs) {
    for (int o : offs) ZOVSwap16(r + o);
}
inline void S32(uint8_t* r, std::initializer_list<int> offs) {
    for (int o : offs) ZOVSwap32(r + o);
}
inline void ToQV(uint8_t* r, std::initializer_list<int> offs) {
    for (int o : offs) ZOVStrToQV(r + o);
}
inline void FromQV(uint8_t* r, std::initializer_list<int> offs) {
    for (int o : offs) ZOVStrFromQV(r + o);
}
inline bool In(int v, std::initializer_list<int> set) {
    for (int s : set) {
        if (s == v) return true;
    }
    return false;
}

// Code-8 reply subtypes whose offset 8 carries a count that older servers send
// in the old form.
inline bool IsCountSubtype(int sub) {
    // The word at 8 of these subtypes is swapped in QVPreConvertReply, so the code 8 branches of
    // QVConvertReply must not swap it as well.
    return sub >= 1000 || In(sub, {6, 12, 13, 20, 32, 35, 36, 41, 42, 44, 47});
}

// The subtype-dependent fields of request codes 9 and 10.
void RequestSubtypeFields(uint8_t* r, int code, int sub) {
    // The caller passes sub already decoded, since the word at 2 may be in either order by now.
    // The offsets start at 6 because the words at 0, 2 and 4 are swapped elsewhere. A code 9
    // subtype that matches no branch gets no further swaps.
    if (code == 9) {
        if (sub == 1 || sub == 2) {
            S32(r, {8});
            S16(r, {14, 16, 18, 20});
        } else if (sub == 3) {
            S16(r, {44});
        } else if (sub == 8) {
            ToQV(r, {6});
        } else if (In(sub, {15, 16, 48})) {
            S16(r, {6});
        } else if (sub == 17) {
            S16(r, {6, 8, 10, 12});
        } else if (sub == 18) {
            // The access-list record from 6: its words at 2 and 4, its value
            // at 6 and its form id at 10, as the open reply delivers them.
            S16(r, {8, 10, 16});
            S32(r, {12});
        } else if (sub == 29) {
            S32(r, {6});
        } else if (In(sub, {6, 12, 20, 32, 36, 41, 42, 44})) {
            S32(r, {6});
            S16(r, {10});
        } else if (sub >= 1000) {
            S16(r, {6, 8});
        }
    } else {  // code 10
        if (sub == 12 || sub == 13) {
            S16(r, {6});
        } else if (sub == 21) {
            S32(r, {8});
        } else {
            // Unlike code 9, code 10 gives every remaining subtype this layout.
            S32(r, {6});
            S16(r, {10});
        }
    }
}

}  // namespace

// Converts its own strings with ZOVStrFromQV, so it suits replies only.
void ConvertFileInfo(void* fileInfo) {
    auto* r = static_cast<uint8_t*>(fileInfo);
    S32(r, {2});
    S16(r, {8, 10, 12, 14});
    FromQV(r, {16, 40});
    S32(r, {70, 74, 78, 82});
}

// Leaves the string at 10 to the caller, because requests and replies convert it in opposite
// directions. The callers add 10 to their base: 6 gives 16, 8 gives 18 and 94 gives 104.
void ConvertMacFileInfo(void* macFileInfo) {
    auto* r = static_cast<uint8_t*>(macFileInfo);
    S32(r, {0, 4});
    S16(r, {8});
    S32(r, {42, 46, 50, 54});
}

void QVConvertRequest(void* record, int code) {
    auto* r = static_cast<uint8_t*>(record);
    switch (code) {
        case 4:
            S16(r, {32, 36, 38});
            ToQV(r, {0, 16});
            break;
        case 7:
            S16(r, {0, 2, 4});
            break;
        case 9:
        case 10:
            S16(r, {0, 4});
            break;
        case 11: {
            S16(r, {0});
            // The subtype must still be little-endian here. QVPostConvertRequest swaps this word,
            // and if that came first on a little-endian record, subtype 6 would read as 1536 and
            // its fields at 4, 8 and 10 would be left unswapped.
            int sub = ZOVGet16(r + 2);
            if (sub == 1 || sub == 7) {
                S16(r, {4});
            } else if (In(sub, {6, 12, 36})) {
                S32(r, {4, 10});
                S16(r, {8});
            }
            break;
        }
        case 12:
        case 18:
            S16(r, {0});
            break;
        case 13:
            S16(r, {26, 28, 30, 32, 34, 36, 38, 42, 44, 46, 48});
            ToQV(r, {2});
            break;
        case 15:
        case 16:
        case 17:
            S16(r, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22});
            break;
        case 19:
        case 29:
        case 55:
        case 57:
            S16(r, {0, 2});
            break;
        case 20:
            S16(r, {0, 2});
            S32(r, {4, 8, 12});
            break;
        case 21:
        case 27:
            S16(r, {0, 2, 4});
            ConvertMacFileInfo(r + 6);
            ToQV(r, {16});
            break;
        case 22:
            S16(r, {0, 2, 6});
            S32(r, {8});
            break;
        case 24:
        case 25:
        case 63:
            S16(r, {0, 2, 4});
            break;
        case 26:
            S16(r, {0, 2, 4});
            S32(r, {6});
            break;
        case 30:
        case 59:
            S16(r, {0, 2, 4});
            ToQV(r, {10});
            break;
        case 34:
            S16(r, {0, 2, 4, 6});
            break;
        case 41:
            ToQV(r, {6});
            break;
        case 51:
            S16(r, {10, 12, 18});
            S32(r, {14});
            break;
        case 52:
            S16(r, {42, 44, 48, 50});
            break;
        case 56:
            S16(r, {34});
            break;
        case 58:
            S16(r, {0, 2});
            ToQV(r, {4});
            break;
        case 61:
            S16(r, {2});
            break;
        case 64:
        case 65:
            S16(r, {2, 4});
            // The word at 0 selects the layout and is read as little-endian; neither request
            // function swaps it for these codes.
            if (ZOVGet16(r) == 21) S32(r, {8});
            break;
        case 66:
            S16(r, {0, 2, 8, 14});
            S32(r, {4, 10});
            break;
        case 68:
            S16(r, {2});
            break;
        default:
            break;
    }
}

void QVPostConvertRequest(void* record, int code, int unpacking) {
    auto* r = static_cast<uint8_t*>(record);
    switch (code) {
        case 4:
            S16(r, {30});
            break;
        case 50:
            S16(r, {29});
            break;
        case 53:
        case 68:
            S16(r, {0});
            break;
        case 11:
            S16(r, {2});
            break;
        case 9:
        case 10: {
            // The subtype has to be read while it is little-endian: after the swap when unpacking,
            // before it when packing. Either way the word is swapped exactly once.
            if (unpacking) S16(r, {2});
            int sub = ZOVGet16(r + 2);
            if (!unpacking) S16(r, {2});
            RequestSubtypeFields(r, code, sub);
            break;
        }
        default:
            break;
    }
}

void QVConvertReply(void* record, int code) {
    auto* r = static_cast<uint8_t*>(record);
    switch (code) {
        case 4:
            S16(r, {0, 2, 4, 18, 20, 22, 32});
            S32(r, {6, 10, 14, 34, 38, 42});
            FromQV(r, {46});
            break;
        case 5:
            S16(r, {0});
            S32(r, {2, 6, 10});
            break;
        case 7:
        case 60:
        case 62: {
            S16(r, {0, 4, 6, 34});
            S32(r, {30});
            // The selector is a single byte, so it reads the same before and after conversion.
            int sub = r[2];
            // Every container opens with its item counts and window rectangle,
            // the mail kinds of folder (25-28) as much as the others.
            if (In(sub, {0, 1, 2, 10, 19, 24, 25, 26, 27, 28})) {
                S16(r, {8, 10, 12, 14, 16, 18, 24});
            } else if (In(sub, {3, 4, 5, 12, 16, 17, 22, 29, 31, 32})) {
                S16(r, {8, 10, 16, 18, 20, 22, 24});
                S32(r, {12});
            } else if (sub == 11) {
                S16(r, {10, 12, 18});
                S32(r, {14});
            } else if (sub == 13) {
                S16(r, {8});
            }
            break;
        }
        case 8: {
            S16(r, {0, 4});
            // Needs the word at 2 in little-endian order. QVPreConvertReply swaps it, so when
            // unpacking that call must come first.
            int sub = ZOVGet16(r + 2);
            if (sub == 1) {
                S32(r, {10});
                S16(r, {16, 18, 20, 22});
            } else if (sub == 3) {
                S32(r, {8});
                S16(r, {12, 14});
            } else if (In(sub, {4, 5, 14, 34}) || (sub >= 55 && sub <= 66)) {
                S16(r, {8});
            } else if (sub == 7) {
                S32(r, {10, 64, 68});
                S16(r, {16, 18, 20, 22});
                FromQV(r, {24});
            } else if (sub == 11) {
                S32(r, {10});
            } else if (In(sub, {19, 29, 30})) {
                S32(r, {34});
                FromQV(r, {10});
            } else if (sub == 21) {
                S32(r, {10});
                FromQV(r, {14});
            } else if (sub == 22) {
                S16(r, {8, 10});
                FromQV(r, {12});
            } else if (sub == 23) {
                FromQV(r, {8});
            } else if (sub == 25) {
                FromQV(r, {8, 32});
            } else if (sub == 26) {
                S16(r, {10, 12});
            } else if (sub == 27) {
                ConvertFileInfo(r + 8);
            } else if (sub == 33) {
                S32(r, {10});
                FromQV(r, {14, 43, 64, 86});
            } else if (sub == 43) {
                ConvertFileInfo(r + 8);
                // The Mac record follows the file info directly: that starts at 8 and its last
                // field ends 86 bytes later, at 94.
                ConvertMacFileInfo(r + 94);
                FromQV(r, {104});
            } else if (sub == 45) {
                S16(r, {8});
                S32(r, {10});
            }
            break;
        }
        case 9:
        case 10:
        case 11:
        case 15:
        case 16:
        case 17:
        case 24:
        case 25:
        case 26:
            S16(r, {0, 2, 4});
            break;
        case 12:
            S16(r, {0, 2});
            break;
        case 13:
            S16(r, {0, 2, 4, 6});
            break;
        case 19:
            S16(r, {0, 2, 4});
            S32(r, {6, 10, 14});
            break;
        case 21:
        case 27:
            S16(r, {0, 2, 4});
            S32(r, {6});
            break;
        case 22:
            S16(r, {0, 2});
            ConvertMacFileInfo(r + 8);
            FromQV(r, {18});
            break;
        case 30:
        case 59:
            S16(r, {0, 2});
            // The top bit of the byte at 6 selects between two layouts; QVPreConvertReply tests
            // the same bit to swap the word at 20.
            if (r[6] & 0x80) {
                S32(r, {16});
                FromQV(r, {24});
            } else {
                FromQV(r, {9});
            }
            break;
        case 38:
            S16(r, {0, 4});
            break;
        case 39:
            // The string starts at 0, so this code must not fall into the default, which swaps the
            // first word.
            FromQV(r, {0});
            break;
        case 41:
            S16(r, {0, 2});
            S32(r, {6, 10, 14, 18});
            break;
        case 51:
            S16(r, {0, 10, 12, 14, 20});
            S32(r, {16});
            break;
        case 54:
            S16(r, {0, 2, 36, 38, 40, 42, 98});
            S32(r, {30});
            break;
        case 63:
        case 68: {
            S16(r, {0, 2, 4, 6, 8, 12, 14, 42});
            S32(r, {38});
            // The object type is the byte at 10; the byte after it is the sub type.
            int kind = r[10];
            // These are the layouts of codes 7, 60 and 62 moved up by 8 bytes: the words at 8 and
            // 24 there are at 16 and 32 here. A kind added to one set of lists belongs in the
            // other too.
            if (In(kind, {0, 1, 2, 10, 19, 24, 25, 26, 27, 28})) {
                S16(r, {16, 18, 20, 22, 24, 26, 32});
            } else if (In(kind, {3, 4, 5, 12, 16, 17, 22, 29, 31, 32})) {
                S16(r, {16, 18, 24, 26, 28, 30, 32});
                S32(r, {20});
            } else if (kind == 11) {
                // The access-list record from 16, as in the plain open reply.
                S16(r, {18, 20, 26});
                S32(r, {22});
            } else if (kind == 13) {
                S16(r, {16});
            }
            break;
        }
        default:
            // Unlike an unlisted request, an unlisted reply still has its first word swapped.
            S16(r, {0});
            break;
    }
}

void QVPreConvertReply(void* record, int code, int packing, int serverVersion) {
    auto* r = static_cast<uint8_t*>(record);
    if (code == 8) {
        // Same order as in QVPostConvertRequest: sub is taken while the word is little-endian,
        // whichever way the record is going.
        if (!packing) S16(r, {2});
        int sub = ZOVGet16(r + 2);
        if (packing) S16(r, {2});
        // The comparison is strict, so a server at exactly kZOVNewCountVersion still has its count
        // left unswapped.
        if (IsCountSubtype(sub) && serverVersion > kZOVNewCountVersion) S16(r, {8});
    } else if (code == 30 || code == 59) {
        if (r[6] & 0x80) S16(r, {20});
    }
}
