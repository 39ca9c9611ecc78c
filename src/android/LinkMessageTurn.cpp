#include "android/LinkMessageTurn.h"

LinkMessageTurn& LinkMessageTurn::shared() {
    // Never destroyed: server threads may still hold it while the program ends.
    static LinkMessageTurn* const turn = new LinkMessageTurn();
    return *turn;
}
