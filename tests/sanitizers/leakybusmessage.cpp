// Takes a message off a pipeline's bus and never unrefs it: the kind of leak of our own that the
// sanitized suite must report however the library suppressions grow.
#include <gst/gst.h>

namespace {
[[gnu::noinline]] GstMessage *leakABusMessage(GstElement *pipeline)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_post(bus, gst_message_new_application(GST_OBJECT(pipeline), gst_structure_new_empty("leaked")));
    GstMessage *message = gst_bus_pop(bus);
    gst_object_unref(bus);
    return message;
}

// Overwrites the stack below the caller, so that LeakSanitizer's conservative scan finds no
// stale copy of the leaked pointer there and counts the message as reachable.
[[gnu::noinline]] void clearStack()
{
    volatile char scratch[64 * 1024];
    for (volatile char &byte : scratch) {
        byte = 0;
    }
}
} // namespace

int main(int argc, char *argv[])
{
    gst_init(&argc, &argv);
    GstElement *pipeline = gst_pipeline_new("leaky");
    GstMessage *message = leakABusMessage(pipeline);
    message = nullptr;
    clearStack();
    gst_object_unref(pipeline);
    return message == nullptr ? 0 : 1;
}
