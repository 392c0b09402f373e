// Bolt placement; for now it draws nothing.
#include "morvel/bolt/bolt.h"

namespace morvel {

void PlaceBolts(int, HoleLayer*) {
    // bolt placement is not built yet
}

}  // namespace morvel
