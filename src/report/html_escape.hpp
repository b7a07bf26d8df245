#pragma once

#include <string>
#include <string_view>

namespace zarovadav2::report {

// Replaces & < > " ' by their entities (&amp; &lt; &gt; &quot; &#39;), each character once.
std::string escape_html(std::string_view text);

}  // namespace zarovadav2::report
