// Dispatch ids of the spreadsheet application's object-model subset, as the application publishes
// them: one list for the plug-in's driver and for our stand-in of the application.
#pragma once

#include "platform/automation/dispatch.h"

namespace excel_dispid {

constexpr DispId kDefaultMember = 0x0;
constexpr DispId kWorkbooks = 0x23C;
constexpr DispId kVisible = 0x22E;
constexpr DispId kUserControl = 0x4BA;
constexpr DispId kQuit = 0x12E;
constexpr DispId kOpen = 0x783;
constexpr DispId kWorksheets = 0x1EE;
constexpr DispId kCount = 0x76;
constexpr DispId kItem = 0xAA;
constexpr DispId kName = 0x6E;
constexpr DispId kActivate = 0x130;
constexpr DispId kRange = 0xC5;
constexpr DispId kValue2 = 0x56C;

}  // namespace excel_dispid
