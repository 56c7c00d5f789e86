// Sets the build number to 1; extern gives the const external linkage.
extern const int kDemoBuild = 1;
