// Values smaller than `floor` in size become exactly 0. The simulation keeps
// its fields out of the subnormal range this way: how subnormal numbers are
// rounded can differ between the threads of a software renderer (and between
// graphics cards), so a tail of paint, wetness or pressure that decays
// towards 0 would come out differently from run to run.
const float sim_tiny = 1e-12;

vec4 settled(vec4 v, float floor) { return v * vec4(greaterThanEqual(abs(v), vec4(floor))); }
