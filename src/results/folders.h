#pragma once
// Which folder a results file goes to. The program's own folder when it is a folder
// of the user's own that the user may write to, and no system folder; otherwise the
// user's data folder for the program, made when missing and used only when it is
// safe to write in. Paths are bytes, from the system to the system.

#include <string>

namespace qv {

// True when results files may go to the program's folder: the user owns it and may
// write there, and it is not the bin folder the program is installed to.
bool programFolderServes(const std::string& folder);

// The bin folders an installed program runs from (the build's install folder, and
// the Debian package's), without a trailing separator.
const std::string& installBinFolder();
const std::string& packageBinFolder();

// The data folder for the program as the XDG rules find it: XDG_DATA_HOME when it is
// an absolute path, else HOME's .local/share when HOME is absolute, else the
// account's home folder's (null or relative values are passed over); "Quorvane"
// below it. Empty when none of them is absolute.
std::string dataFolderLocation(const char* xdgDataHome, const char* home, const char* accountHome);
// The same from the environment and the account of the user running the program.
std::string userDataFolder();

// Makes the data folder and its missing parents (each new one 0700), then checks
// that it is a real folder (no symbolic link) owned by the user and that no one
// else may write to it. Fails with kFileAccess naming the folder or the parent it
// tried, then the reason.
void prepareDataFolder(const std::string& folder);

}  // namespace qv
