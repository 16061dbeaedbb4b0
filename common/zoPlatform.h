#pragma once

#include <QString>

// Where the programs keep their files. The rest of the code names these roles;
// only this module knows the platform's paths.

// Folder for the user's projects, created when a new cover is made.
QString zoProjectsFolder();
