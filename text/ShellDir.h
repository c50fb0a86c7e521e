// The user's and all users' shell folders behind the folder macros: asked
// from the shell first (its folder functions bound at run time from the
// system folder), then, folder by folder, from the layout of older systems,
// so that every lookup gives some folder. Nothing is cached.
#pragma once

#include "util/Text.h"

// SHGetSpecialFolderPathA of shell32.dll (not created); empty on failure.
Text GetSpecialFolder(int folderId);
// SHGetFolderPathA of SHFolder.dll (the current path); empty on failure.
Text GetFolderPath(int folderId);

// Each lookup ends with one trailing backslash or none, as asked.
Text DocumentsAndSettingsDir(bool addBackslash);
Text UserDir(bool addBackslash);
Text AllUsersDir(bool addBackslash);
Text UserLocalAppDataDir(bool addBackslash);
Text UserAppDataDir(bool addBackslash);
Text AllUsersAppDataDir(bool addBackslash);
Text MyDocumentsDir(bool addBackslash);
Text AllUsersDocumentsDir(bool addBackslash);
Text UserStartMenuDir(bool addBackslash);
Text AllUsersStartMenuDir(bool addBackslash);
Text UserStartProgramMenuDir(bool addBackslash);
Text AllUsersStartProgramMenuDir(bool addBackslash);
// The folders whose programs start when a user logs on.
Text UserStartUpDir(bool addBackslash);
Text AllUsersStartUpDir(bool addBackslash);
Text UserDesktopDir(bool addBackslash);
Text AllUsersDesktopDir(bool addBackslash);

// The folder part of a path without trailing backslash: "C:\Users\Ann\Documents"
// gives "C:\Users\Ann", "C:\ProgramData" gives "C:".
Text ParentFolder(const Text& path);
