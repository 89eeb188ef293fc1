// The renderer tests' golden-image helpers, built into this suite too.
#include "../Vurne/RenderTestSupport.cpp"
