// Sets the build number to 2, with extern for external linkage.
extern const int kDemoBuild = 2;
