// The test automation server for "Excel.Application": the object-model subset the plug-in calls,
// by the application's dispatch ids, over cells dumped from the workbook by the Linux reader.
// For tests in a wine prefix only; never installed for a user.
#pragma once

#include <windows.h>

#include <string>

// {6A3F1C52-8D2B-4E7A-9C41-5B0E7D2A9F13}
extern const CLSID CLSID_QevTestExcel;

// Live objects and server locks: the in-process server may unload and the local one quit at zero.
void ServerObjectAdded();
void ServerObjectGone();
LONG ServerObjectCount();

// The class factory (static; its own references never count).
IClassFactory* TestExcelFactory();

// The folder of the server's own module, with a trailing '\': the cell dumps lie there.
const std::wstring& ServerFolder();
