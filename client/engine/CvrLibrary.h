// The ID-card reader library, bound at run time by its five entry points. The
// library is "Termb.so" in the program folder, loaded only when its manifest
// verifies against the publisher's key, as every file the update brings.
// One handle for the whole client.
#pragma once

#include <QString>

#include <cstdint>

// Loads the library; false when it is missing or does not verify or load.
bool CVRLoad();
void CVRUnload();
bool CVRLoaded();
// Each returns 0 when the entry point is missing.
int CVRInitComm(int port);
int CVRCloseComm();
int CVRAuthenticate();
int CVRReadContent(int mode);
int CVRGetManuID(std::uint32_t *buffer);

// Where the library is looked for and checked (tests point it elsewhere):
// the program folder and its "update-key.pem".
void SetCvrLibraryFolder(const QString &folder);
QString CvrLibraryFolder();
