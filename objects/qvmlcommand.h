// File > Import QVML: a new server object made from a QVML file (or from an
// RTF file that carries QVML) the user picks. What the file would create is
// shown before anything is; a file that cannot be read, or that the reader
// refuses, brings a message and creates nothing.
#pragma once

class CQVConnObject;

namespace objects {

inline constexpr long kCmdImportQVML = 399;
// The title of the open dialog (item 1 of the list).
inline constexpr short kImportQVMLPathList = 629;

// The command on the current connection: true when it was taken.
bool ImportQVMLCommand(CQVConnObject* conn, long command);
// Registers the command with the connection's command registry.
bool RegisterQVMLImport();

}  // namespace objects
