/*
 * Puts an engine instance behind the EchoPeer interface, so that it can be driven like the other
 * cancellers. The factory splits the option words at white space, creates the instance and hands
 * it to the wrapper, which destroys it.
 */
#include "core/instance.h"
#include "ec_wrapper.h"
#include "echo_peers.h"

#include <sstream>
#include <vector>

namespace {

class OurEngine final : public EchoPeer {
public:
    explicit OurEngine(aec_Instance* instance) : _instance(instance) {}
    ~OurEngine() override { ecw_Destroy(_instance); }
    int OutputDelay() const override {
        const aec_RateRow& row = aec_GetParams(_instance)->working.row;
        // An output sample is complete once the last window covering it has been added, fftSize -
        // frame samples after it came in.
        return row.fftSize - row.frame;
    }
    void Process(const float* mic, const float* far, float* out) override {
        aec_Process(_instance, mic, far, out);
    }

private:
    aec_Instance* _instance;
};

} // namespace

std::unique_ptr<EchoPeer> MakeOurEngine(int, const std::string& words, int kernelFeatures) {
    std::istringstream in(words);
    std::vector<std::string> list;
    for (std::string w; in >> w;)
        list.push_back(w);
    aec_Instance* instance = ecw_Create(list);
    if (instance == nullptr)
        return nullptr;
    // Every kernel form keeps the same state, so the form may be chosen after creation.
    if (kernelFeatures >= 0)
        instance->params.cpuFeatures = static_cast<uint32_t>(kernelFeatures);
    return std::make_unique<OurEngine>(instance);
}
