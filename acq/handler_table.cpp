// The table of the 17 event handlers: name, the descriptions stored by loadint and by the
// start prompt, event format and body.
#include <cstring>

#include "acq/handlers.h"

namespace daq {

namespace {

// Ties each handler's name to its texts, event format and function in one constant array, reached
// either whole as a span or one row at a time by name. Both ways give out views of the same static
// storage, so nothing is copied or freed and the results stay valid until the program ends. Both
// take their length from the array, so a new row needs no count changed.
constexpr EventFormat k8 = EventFormat::k8Adc;
constexpr EventFormat k4 = EventFormat::k4Adc;

// One row per line, the handler's body in the last column.
const HandlerInfo kHandlers[] = {
    {"adc8", "8 ADC (vector 0 - 7 and event vectors 10 - 17)\n", "8 ADC (vector 0 - 7)\n", k8, handler_adc8},
    {"pxr1", "PXR Gamma-Gamma_Coinc 27 March 1996\n", "PXR Gamma-Gamma_Coinc 27 March 1996\n", k4, handler_pxr1},
    {"pxr2", "PXR 4 adc straight\n", "PXR 4 adc straight\n", k4, handler_pxr2},
    {"test", "Histogram at channel (router) (on 4ADC system)\n", "test histogram channel router (on 4ADC system)\n", k4, handler_test},
    {"kevov4s8", "KEVO V4 (on 8 ADC system)\n", "KEVO V4 (on 8 ADC system) 4 Nov 1997\n", k8, handler_kevov4s8},
    {"kevov4s4", "KEVO V4 (on 4 ADC system)\n", "KEVO V4 (on 4 ADC system) 4 Nov 1997\n", k8, handler_kevov4s4},
    {"goni18jul", "Goni 18 July, 1997 (on 8ADC system)\n", "Goni 18 July, 1997 (on 8ADC system)\n", k8, handler_goni18jul},
    {"met27aug", "MassEnergyTelescope 27 August 97\n", "MassEnergyTelescope 27 August 97\n", k8, handler_met27aug},
    {"tgr_oct98", "Tobias Grell - October 1998 on B17\n", "Tobias Grell - October 1998 on B17\n", k8, handler_tgr_oct98},
    {"tgr_oct99", "Tobias Grell - October 1999 on B17\n", "Tobias Grell - October 1999 on B17\n", k8, handler_tgr_oct99},
    {"hallvard", "Hallvard May 1998 on B17\n", "Hallvard May 1998 on B17\n", k8, handler_hallvard},
    {"hallv99", "Hallvard Feb 1999 on B17\n", "Hallvard Feb 1999 on B17\n", k8, handler_hallv99},
    {"tfission", "Tunnel Fission interrupt June 24 1998\n", "Tunnel fission interrupt June 24 1998\n", k8, handler_tfission},
    {"t13jul99", "Tunnel Li Glass t13jul99 \n", "Tunnel Li Glass t13jul99 \n", k8, handler_t13jul99},
    {"t10may00", "Tunnel Li Glass t10may00 \n", "Tunnel Li Glass t10may00 \n", k8, handler_t10may00},
    {"vkr99", "V_Kr 99\n", "V_Kr 99 \n", k8, handler_vkr99},
    {"emil99", "Emil 99\n", "Emil 99\n", k8, handler_emil99},
};

}  // namespace

std::span<const HandlerInfo> handler_table() { return kHandlers; }

// The match is exact and case-sensitive: "pxr1" finds its row, "PXR1" and "pxr" do not. name must
// be a non-null, terminated string, since strcmp reads it unchecked.
const HandlerInfo* find_handler(const char* name) {
  // The search runs in row order, so if two rows shared a name the later one could never be found
  // here.
  for (const HandlerInfo& h : kHandlers)
    if (std::strcmp(h.name, name) == 0) return &h;
  // An unknown or empty name ends here, so test the result before using it.
  return nullptr;
}

}  // namespace daq
