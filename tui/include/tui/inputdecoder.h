// Turns the bytes a terminal sends (UTF-8 text, control characters, CSI and SS3 key sequences,
// SGR and legacy xterm mouse reports) into host events.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/hostevent.h"

namespace tui {

class TInputDecoder {
public:
    // Appends the events that Bytes complete. A sequence cut off at the end of Bytes waits in
    // the decoder for the next call.
    void Feed(std::string_view Bytes, std::vector<THostEvent>& Out);
    // Whether bytes of an unfinished sequence are waiting.
    bool Pending() const { return !FBuffer.empty(); }
    // No further byte came in time: the waiting bytes were typed as they are. A lone ESC is
    // the Escape key; ESC before a character is that character with Alt.
    void Flush(std::vector<THostEvent>& Out);

private:
    enum class TStep : std::uint8_t { Done, NeedMore };
    // Decodes one event (or one ignored sequence) from the front of In; Used tells how many
    // bytes it took. NeedMore when In ends inside a sequence.
    TStep DecodeOne(std::string_view In, std::size_t& Used, std::vector<THostEvent>& Out) const;

    std::string FBuffer;
};

}  // namespace tui
