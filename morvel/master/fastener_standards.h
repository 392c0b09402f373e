// The public standards the master audit holds the workbook to: metric thread pitches, hexagon
// head sizes, socket head cap screws, nuts and washers, nominal lengths and thread lengths. The tables and their sources live in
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

struct SocketHeadSize {
    double diameter;               // d
    double dk;                     // head diameter (nominal = max)
    double k;                      // head height (nominal = max)
    double s;                      // hexagon socket width across flats (nominal)
    double t;                      // socket depth (min)
    double b;                      // thread length (ref.) of a screw not threaded to the head
};

struct HexNutSize {
    double diameter;               // d
    double m;                      // height (max)
    double s;                      // width across flats (nominal = max)
    double eMin;                   // width across corners (min)
};

struct PlainWasherSize {
    double diameter;               // d of the bolt it is for
    double d1;                     // inside diameter (min)
    double d2;                     // outside diameter (max)
    double h;                      // thickness (nominal)
};

// Null when the standard has no such size.
const ThreadPitches* FindThreadPitches(double diameter);
const HexHeadSize* FindHexHeadSize(double diameter);
const SocketHeadSize* FindSocketHeadSize(double diameter);
const HexNutSize* FindHexNutSize(double diameter);
const PlainWasherSize* FindPlainWasherSize(double diameter);

// A nominal length of the preferred series for bolts and screws.
bool IsPreferredLength(double length);
// The standard thread length b of a partly threaded bolt of diameter d and length l.
double StandardThreadLength(double diameter, double length);

// The widest width across corners a hexagon of width across flats s can have: 2s/sqrt(3).
double SharpCornerWidth(double s);

}  // namespace morvel
