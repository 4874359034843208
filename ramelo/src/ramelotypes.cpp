// The exported check-box state indexes.
#include "ramelotypes.h"

namespace ramelo {

const std::int32_t STATEBOXARRAY[2] = {1, 2};

}  // namespace ramelo
