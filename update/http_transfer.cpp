// The transfer methods of the form, over the HTTPS client.

#include "launch/qvlauncherhelper.h"
#include "update/https_client.h"

void Thelper::ConfigureWorker() {
    worker = std::make_unique<qv::HttpsClient>();
}
