// The public standards the master audit holds the workbook to: metric thread pitches, hexagon
// head sizes, nominal lengths and thread lengths. The tables and their sources live in
// fastener_standards.cpp, the one place to correct them.
#pragma once

#include <vector>

namespace morvel {

struct ThreadPitches {
    double diameter;               // nominal diameter d
    double coarse;                 // 0: the size has no coarse pitch
    std::vector<double> fine;      // every fine pitch of the size
};

struct HexHeadSize {
    double diameter;               // d
    double k;                      // nominal head height
    double s;                      // width across flats (nominal = max)
    double eMin;                   // smallest width across corners of either product grade
};

// Null when the standard has no such size.
const ThreadPitches* FindThreadPitches(double diameter);
const HexHeadSize* FindHexHeadSize(double diameter);

// A nominal length of the preferred series for bolts and screws.
bool IsPreferredLength(double length);
// The standard thread length b of a partly threaded bolt of diameter d and length l.
double StandardThreadLength(double diameter, double length);

// The widest width across corners a hexagon of width across flats s can have: 2s/sqrt(3).
double SharpCornerWidth(double s);

}  // namespace morvel
