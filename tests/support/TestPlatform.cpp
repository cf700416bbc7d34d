/*
 * Fills a Platform with the same shared doubles, so whatever the program asks of them stays
 * visible to the test.
 */
#include "TestPlatform.h"

Platform TestPlatform::platform() const
{
    Platform p;
    p.messages = messages;
    p.shell = shell;
    p.printers = printers;
    p.saveDialog = saveDialog;
    p.openDialog = openDialog;
    p.clipboard = clipboard;
    p.userName = userName;
    p.clock = clock;
    p.instanceMarker = instanceMarker;
    p.secrets = secrets;
    p.programFolder = programFolder;
    return p;
}
