// The joint check: named rules over the joint model, each with its reason, and their findings.
#pragma once

#include <string>
#include <vector>

#include "morvel/joint/joint.h"

namespace morvel {

// ---- data types ----

// One named value of a finding, for the report ("C" = 15.01).
struct FindingValue {
    const char* name;
    double value;
};

struct Finding {
    const char* code;                 // the rule's name: "head-wider-than-seat", ...
    int plate = 0;                    // the HoleLayer record the finding is about
    std::vector<FindingValue> values;
    std::wstring text;                // the message line without the hole's prefix
    const char* reason = "";          // no-bolt: "no-seat", "blocked" or "no-master-row"
};

// ISO 273 clearance holes for one thread size: fine, medium and coarse series.
struct ClearanceRow {
    double d, fine, medium, coarse;
};

// A joint and what the rules found in it.
struct CheckedJoint {
    Joint joint;
    std::vector<Finding> findings;
};

// ---- tables and tolerances ----

// Numbers are compared with the project's tolerance: within it counts as equal.
constexpr double kJointTolerance = 1e-6;
// A seat shallower than this is a spot face: cut only to give the head a flat face, not to sink it.
constexpr double kSpotFaceDepth = 1.0;

// The ISO 273 row of thread size d (exact within the tolerance); null outside the table.
const ClearanceRow* FindClearanceRow(double d);
const std::vector<ClearanceRow>& ClearanceTable();

// ---- free functions ----

// Every rule over one joint; factor is the least engaged full thread as a multiple of d.
std::vector<Finding> CheckJoint(const Joint& joint, double factor);

}  // namespace morvel
