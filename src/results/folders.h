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

// Opens the data folder once, folder by folder from the root, making the missing
// ones (each new one 0700) on the way, and checks on the descriptor that it is a
// folder owned by the user that no one else may write to; the results file is then
// made relative to that descriptor, so nothing swapped in meanwhile can lead it
// elsewhere. No symbolic link is followed, but for one on the way that no other
// user can have made or replaced: the user's or root's, in a folder of the user's
// or root's that no one else may write to (or a sticky one). The folder itself is
// never a link. Fails with kFileAccess naming the folder or the part it tried,
// then the reason. The caller closes the descriptor.
int openDataFolder(const std::string& folder);
// The same, the descriptor closed at once.
void prepareDataFolder(const std::string& folder);

}  // namespace qv
