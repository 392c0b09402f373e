// The standard tables of the master audit.
//
// Sources (public standards), each with the second source it is to agree with:
// - Pitches: ISO 261:1998 "ISO general purpose metric screw threads - General plan", Table 1
//   (coarse and fine pitches, first to third choice, 1 to 68 mm). Second source: DIN 13-1 and
//   DIN 13-2 .. 10 (the coarse and fine series), ISO 262:1998 for the selected sizes.
// - Hexagon heads: ISO 4014:2011 and ISO 4017:2011 (the same head in both), Table 1: k nominal,
//   s nominal (= max), e min of product grade B (the smaller of the two grades). Second source:
//   ISO 272:1982 for s; e min is 1.13 s min in both grades' columns.
// - Lengths: ISO 888:2012 "Fasteners - Bolts, screws and studs - Nominal lengths and thread
//   lengths", Table 1 (preferred nominal lengths, 2 to 500 mm) and Table 2 (b = 2d + 6 for
//   l <= 125, 2d + 12 for 125 < l <= 200, 2d + 25 for l > 200). Second source: the b reference
//   column and the length ranges of ISO 4014:2011 Table 1.
// - Socket head cap screws: ISO 4762:2004, Table 1: dk max, k max, s nominal, t min and b (ref.),
//   as reproduced by geartoolkit.com and amesweb.info. Second source: the DIN 912 tables of
//   engineeringhardware.com and creativefasteners.co.in (the same dk, k, s, t; DIN 912's b of M30
//   is 75, ISO 4762's 72).
// - Nuts: ISO 4032 (style 1): m max, s nominal (= max), e min, as BS EN ISO 4032:2001 Tables 1
//   and 2 (engineersedge.com). Second source: trojansf.co.uk's ISO 4032 table.
// - Washers: ISO 7089:2000 (normal series): d1 min, d2 max, h nominal, from engineeringhardware.com.
//   Second source: the DIN 125-1 A values; M22 and M27 rest on DIN 125-1 A alone.
// The socket head, nut and washer tables hold the sizes of the shipped workbook (data/README.md).
// Every size of the shipped workbook (data/README.md names how it was checked) agrees with these.
#include "morvel/master/fastener_standards.h"

#include <cmath>

namespace morvel {
namespace {

constexpr double kSame = 1e-6;

bool Same(double a, double b) { return std::fabs(a - b) < kSame; }

const std::vector<ThreadPitches>& Iso261() {
    static const std::vector<ThreadPitches> table = {
        {1, 0.25, {0.2}},      {1.1, 0.25, {0.2}},     {1.2, 0.25, {0.2}},    {1.4, 0.3, {0.2}},
        {1.6, 0.35, {0.2}},    {1.8, 0.35, {0.2}},     {2, 0.4, {0.25}},      {2.2, 0.45, {0.25}},
        {2.5, 0.45, {0.35}},   {3, 0.5, {0.35}},       {3.5, 0.6, {0.35}},    {4, 0.7, {0.5}},
        {4.5, 0.75, {0.5}},    {5, 0.8, {0.5}},        {5.5, 0, {0.5}},       {6, 1, {0.75}},
        {7, 1, {0.75}},        {8, 1.25, {1, 0.75}},   {9, 1.25, {1, 0.75}},  {10, 1.5, {1.25, 1, 0.75}},
        {11, 1.5, {1, 0.75}},  {12, 1.75, {1.5, 1.25, 1}},                    {14, 2, {1.5, 1.25, 1}},
        {15, 0, {1.5, 1}},     {16, 2, {1.5, 1}},      {17, 0, {1.5, 1}},     {18, 2.5, {2, 1.5, 1}},
        {20, 2.5, {2, 1.5, 1}}, {22, 2.5, {2, 1.5, 1}}, {24, 3, {2, 1.5, 1}},  {25, 0, {2, 1.5, 1}},
        {26, 0, {1.5}},        {27, 3, {2, 1.5, 1}},   {28, 0, {2, 1.5, 1}},  {30, 3.5, {3, 2, 1.5, 1}},
        {32, 0, {2, 1.5}},     {33, 3.5, {3, 2, 1.5}}, {35, 0, {1.5}},        {36, 4, {3, 2, 1.5}},
        {38, 0, {1.5}},        {39, 4, {3, 2, 1.5}},   {40, 0, {3, 2, 1.5}},  {42, 4.5, {4, 3, 2, 1.5}},
        {45, 4.5, {4, 3, 2, 1.5}}, {48, 5, {4, 3, 2, 1.5}}, {50, 0, {3, 2, 1.5}}, {52, 5, {4, 3, 2, 1.5}},
        {55, 0, {4, 3, 2, 1.5}}, {56, 5.5, {4, 3, 2, 1.5}}, {58, 0, {4, 3, 2, 1.5}}, {60, 5.5, {4, 3, 2, 1.5}},
        {62, 0, {4, 3, 2, 1.5}}, {64, 6, {4, 3, 2, 1.5}}, {65, 0, {4, 3, 2, 1.5}}, {68, 6, {4, 3, 2, 1.5}},
    };
    return table;
}

const std::vector<HexHeadSize>& Iso4014Heads() {
    static const std::vector<HexHeadSize> table = {
        {1.6, 1.1, 3.2, 3.28},  {2, 1.4, 4, 4.18},       {2.5, 1.7, 5, 5.31},     {3, 2, 5.5, 5.88},
        {3.5, 2.4, 6, 6.44},    {4, 2.8, 7, 7.5},        {5, 3.5, 8, 8.63},       {6, 4, 10, 10.89},
        {8, 5.3, 13, 14.2},     {10, 6.4, 16, 17.59},    {12, 7.5, 18, 19.85},    {14, 8.8, 21, 22.78},
        {16, 10, 24, 26.17},    {18, 11.5, 27, 29.56},   {20, 12.5, 30, 32.95},   {22, 14, 34, 37.29},
        {24, 15, 36, 39.55},    {27, 17, 41, 45.2},      {30, 18.7, 46, 50.85},   {33, 21, 50, 55.37},
        {36, 22.5, 55, 60.79},  {39, 25, 60, 66.44},     {42, 26, 65, 71.3},      {45, 28, 70, 76.95},
        {48, 30, 75, 82.6},     {52, 33, 80, 88.25},     {56, 35, 85, 93.56},     {60, 38, 90, 99.21},
        {64, 40, 95, 104.86},
    };
    return table;
}

const std::vector<SocketHeadSize>& Iso4762Heads() {
    static const std::vector<SocketHeadSize> table = {
        {3, 5.5, 3, 2.5, 1.3, 18},   {4, 7, 4, 3, 2, 20},         {5, 8.5, 5, 4, 2.5, 22},
        {6, 10, 6, 5, 3, 24},        {8, 13, 8, 6, 4, 28},         {10, 16, 10, 8, 5, 32},
        {12, 18, 12, 10, 6, 36},     {16, 24, 16, 14, 8, 44},      {20, 30, 20, 17, 10, 52},
        {24, 36, 24, 19, 12, 60},    {30, 45, 30, 22, 15.5, 72},   {36, 54, 36, 27, 19, 84},
    };
    return table;
}

const std::vector<HexNutSize>& Iso4032Nuts() {
    static const std::vector<HexNutSize> table = {
        {3, 2.4, 5.5, 6.01},     {4, 3.2, 7, 7.66},       {5, 4.7, 8, 8.79},       {6, 5.2, 10, 11.05},
        {8, 6.8, 13, 14.38},     {10, 8.4, 16, 17.77},    {12, 10.8, 18, 20.03},   {14, 12.8, 21, 23.35},
        {16, 14.8, 24, 26.75},   {18, 15.8, 27, 29.56},   {20, 18, 30, 32.95},     {22, 19.4, 34, 37.29},
        {24, 21.5, 36, 39.55},   {27, 23.8, 41, 45.2},    {30, 25.6, 46, 50.85},   {36, 31, 55, 60.79},
    };
    return table;
}

const std::vector<PlainWasherSize>& Iso7089Washers() {
    static const std::vector<PlainWasherSize> table = {
        {3, 3.2, 7, 0.5},    {4, 4.3, 9, 0.8},    {5, 5.3, 10, 1},     {6, 6.4, 12, 1.6},
        {8, 8.4, 16, 1.6},   {10, 10.5, 20, 2},   {12, 13, 24, 2.5},   {14, 15, 28, 2.5},
        {16, 17, 30, 3},     {18, 19, 34, 3},     {20, 21, 37, 3},     {22, 23, 39, 3},
        {24, 25, 44, 4},     {27, 28, 50, 4},     {30, 31, 56, 4},     {36, 37, 66, 5},
    };
    return table;
}

template <typename Size>
const Size* FindSize(const std::vector<Size>& table, double diameter) {
    for (const Size& size : table)
        if (Same(size.diameter, diameter)) return &size;
    return nullptr;
}

const std::vector<double>& Iso888Lengths() {
    static const std::vector<double> table = {
        2,   2.5, 3,   4,   5,   6,   8,   10,  12,  16,  20,  25,  30,  35,  40,  45,
        50,  55,  60,  65,  70,  80,  90,  100, 110, 120, 130, 140, 150, 160, 180, 200,
        220, 240, 260, 280, 300, 320, 340, 360, 380, 400, 420, 440, 460, 480, 500,
    };
    return table;
}

}  // namespace

const ThreadPitches* FindThreadPitches(double diameter) {
    for (const ThreadPitches& size : Iso261())
        if (Same(size.diameter, diameter)) return &size;
    return nullptr;
}

const HexHeadSize* FindHexHeadSize(double diameter) {
    for (const HexHeadSize& size : Iso4014Heads())
        if (Same(size.diameter, diameter)) return &size;
    return nullptr;
}

const SocketHeadSize* FindSocketHeadSize(double diameter) { return FindSize(Iso4762Heads(), diameter); }
const HexNutSize* FindHexNutSize(double diameter) { return FindSize(Iso4032Nuts(), diameter); }
const PlainWasherSize* FindPlainWasherSize(double diameter) { return FindSize(Iso7089Washers(), diameter); }

bool IsPreferredLength(double length) {
    for (double l : Iso888Lengths())
        if (Same(l, length)) return true;
    return false;
}

double StandardThreadLength(double diameter, double length) {
    if (length <= 125) return 2 * diameter + 6;
    if (length <= 200) return 2 * diameter + 12;
    return 2 * diameter + 25;
}

double SharpCornerWidth(double s) { return 2 * s / std::sqrt(3.0); }

}  // namespace morvel
