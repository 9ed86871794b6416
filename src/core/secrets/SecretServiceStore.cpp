/*
 * Implements the keychain on the Secret Service through libsecret's synchronous calls. Each public
 * operation opens a fresh Connection, holding the service proxy and default collection, bounded by
 * one GDeadline, and refuses a locked collection. It then looks up, searches, creates or clears
 * items matched by service and account attributes under one schema. statusOf reduces GLib errors
 * to keychain_status codes, which are thrown as SecretStoreError. probe and
 * unlockDefaultCollection return the status instead of throwing.
 */
#include "core/secrets/SecretServiceStore.hpp"

#include <libsecret/secret.h>

#include <memory>

#include "aidra/BuildConfig.hpp"
#include "core/secrets/GDeadline.hpp"
#include "core/secrets/SecretStoreError.hpp"

namespace aidra {

namespace {

namespace st = keychain_status;

// The schema and its name are function statics built once. The name string must outlive the
// schema, which holds only its c_str pointer. The attribute list ends with a null-named entry.
const SecretSchema* schema() {
    static const std::string name = std::string(build::kAppIdentifierPrefix) + ".aidra.SecretStore";
    static const SecretSchema value = {
        name.c_str(),
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

// These unique_ptr deleters release GLib references on every early return and throw.
template <class T>
struct GObjectDeleter {
    void operator()(T* p) const { if (p) g_object_unref(p); }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectDeleter<T>>;

struct HashDeleter {
    void operator()(GHashTable* t) const { if (t) g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashDeleter>;

struct ValueDeleter {
    void operator()(SecretValue* v) const { if (v) secret_value_unref(v); }
};
using Value = std::unique_ptr<SecretValue, ValueDeleter>;

struct ListDeleter {
    // Frees the list and drops each item's reference; g_list_free_full accepts a null list.
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ListDeleter>;

// Error messages from the bus are never shown or logged: only the status travels.
std::int32_t statusOf(GError* error, const GDeadline& deadline, bool reachingService) {
    // The order of tests decides overlaps. A cancellation counts as notResponding only once this
    // deadline has expired, and otherwise as userCanceled. A generic bus or I/O error counts as
    // noService only while reaching the service. Anything unmatched stays other. The error is
    // freed here, so callers must not touch it afterwards.
    std::int32_t status = st::other;
    const bool timedOut = (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT) ||
                          (error->domain == G_DBUS_ERROR &&
                           (error->code == G_DBUS_ERROR_TIMEOUT || error->code == G_DBUS_ERROR_TIMED_OUT ||
                            error->code == G_DBUS_ERROR_NO_REPLY));
    // Example: G_IO_ERROR_CANCELLED after the watcher fired gives notResponding; the same error
    // before the deadline falls through to userCanceled.
    if (timedOut || (deadline.expired() && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED))
        status = st::notResponding;
    else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) status = st::collectionLocked;
    else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_ALREADY_EXISTS) status = st::duplicateItem;
    else if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) status = st::userCanceled;
    else if (reachingService && (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR)) status = st::noService;
    else if (error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_SERVICE_UNKNOWN) status = st::noService;
    g_error_free(error);
    return status;
}

Attributes attributes(const std::string& service, const std::string* account) {
    // Keys and values are g_strdup copies freed by the table, so the strings passed in need not
    // outlive it. A null account leaves the table matching every item of the service.
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
    if (account) g_hash_table_insert(table, g_strdup("account"), g_strdup(account->c_str()));
    return Attributes(table);
}

// One operation's hold on the service: its connection and default collection,
// every call bounded by the same deadline, or the status that says why not.
struct Connection {
    explicit Connection(std::chrono::milliseconds timeout) : deadline(timeout) {}
    // Declared first, so it is destroyed last and its cancellable outlives the service and
    // collection references.
    GDeadline deadline;
    GRef<SecretService> service;
    GRef<SecretCollection> collection;
    std::int32_t status = st::ok;
    // Read once, at connect; operations act on this snapshot.
    bool locked = false;

    std::int32_t statusOf(GError* error, bool reachingService = false) const {
        return aidra::statusOf(error, deadline, reachingService);
    }
};

std::unique_ptr<Connection> connect(std::chrono::milliseconds timeout) {
    auto c = std::make_unique<Connection>(timeout);
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c->deadline.cancellable(), &error);
    if (!service) {
        // A null service without an error still counts as noService.
        c->status = error ? c->statusOf(error, true) : st::noService;
        return c;
    }
    c->service.reset(service);
    // The proxy's own D-Bus timeout is set to the same duration as the deadline, so a single call
    // cannot wait past it.
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), static_cast<gint>(timeout.count()));
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                                    c->deadline.cancellable(), &error);
    if (error) {
        c->status = c->statusOf(error, true);
        return c;
    }
    // No error but no collection means no collection answers to the default alias.
    if (!collection) {
        c->status = st::noDefaultCollection;
        return c;
    }
    c->collection.reset(collection);
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(collection), static_cast<gint>(timeout.count()));
    c->locked = secret_collection_get_locked(collection);
    return c;
}

// A connection ready for an operation: the store itself never unlocks, since
// unlocking a collection raises a prompt.
std::unique_ptr<Connection> connectOrThrow(std::chrono::milliseconds timeout, const char* operation) {
    auto c = connect(timeout);
    // A locked collection fails here instead of prompting; forStatus puts the operation's label
    // into the error.
    if (c->status == st::ok && c->locked) c->status = st::collectionLocked;
    if (c->status != st::ok) throw SecretStoreError::forStatus(c->status, operation);
    return c;
}

Value binaryValue(const Bytes& data) {
    // The secret is stored as raw bytes with an octet-stream content type and an explicit length,
    // so binary data with zero bytes survives.
    return Value(secret_value_new(reinterpret_cast<const gchar*>(data.data()), static_cast<gssize>(data.size()),
                                  "application/octet-stream"));
}

// The items of one account (or of the whole service), secrets not loaded.
std::int32_t search(const Connection& c, const std::string& service, const std::string* account, ItemList& out) {
    GError* error = nullptr;
    auto attrs = attributes(service, account);
    GList* items = secret_service_search_sync(c.service.get(), schema(), attrs.get(), SECRET_SEARCH_ALL,
                                              c.deadline.cancellable(), &error);
    // A partial list returned alongside an error is freed before the status is returned.
    if (error) {
        g_list_free_full(items, g_object_unref);
        return c.statusOf(error);
    }
    // An empty result leaves out null, which callers read as no item.
    out.reset(items);
    return st::ok;
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

std::optional<Bytes> SecretServiceStore::read(const std::string& account) {
    constexpr const char* op = "SecItemCopyMatching";
    const auto c = connectOrThrow(timeout_, op);
    GError* error = nullptr;
    auto attrs = attributes(service_, &account);
    Value value(secret_service_lookup_sync(c->service.get(), schema(), attrs.get(), c->deadline.cancellable(), &error));
    if (error) throw SecretStoreError::forStatus(c->statusOf(error), op);
    // No match is not an error: read returns nullopt.
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // A null buffer with a nonzero length is treated as corrupted; a zero-length secret returns
    // empty bytes.
    if (!bytes && length > 0) throw SecretStoreError::corrupted(account);
    auto begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return Bytes(begin, begin + length);
}

void SecretServiceStore::write(const Bytes& data, const std::string& account) {
    const auto c = connectOrThrow(timeout_, "SecItemUpdate");
    ItemList items(nullptr);
    if (auto status = search(*c, service_, &account, items); status != st::ok)
        throw SecretStoreError::forStatus(status, "SecItemUpdate");
    Value value = binaryValue(data);
    GError* error = nullptr;
    // An existing item keeps its attributes and label; only its secret is replaced, and only the
    // first match is updated.
    if (items) {
        auto* item = SECRET_ITEM(items.get()->data);
        if (!secret_item_set_secret_sync(item, value.get(), c->deadline.cancellable(), &error))
            throw SecretStoreError::forStatus(error ? c->statusOf(error) : st::other, "SecItemUpdate");
        return;
    }
    auto attrs = attributes(service_, &account);
    const std::string label = service_ + " · " + account;
    // With no match, a new item labelled "<service> · <account>" is created. REPLACE asks the
    // service to overwrite an item with the same attributes rather than add a second one.
    GRef<SecretItem> created(secret_item_create_sync(c->collection.get(), schema(), attrs.get(), label.c_str(), value.get(),
                                                     SECRET_ITEM_CREATE_REPLACE, c->deadline.cancellable(), &error));
    // Creation failures are reported under the SecItemAdd label, updates under SecItemUpdate.
    if (!created) throw SecretStoreError::forStatus(error ? c->statusOf(error) : st::other, "SecItemAdd");
}

void SecretServiceStore::remove(const std::string& account) {
    constexpr const char* op = "SecItemDelete";
    const auto c = connectOrThrow(timeout_, op);
    GError* error = nullptr;
    auto attrs = attributes(service_, &account);
    // FALSE without an error means nothing matched: an absent item is no error.
    secret_service_clear_sync(c->service.get(), schema(), attrs.get(), c->deadline.cancellable(), &error);
    if (error) throw SecretStoreError::forStatus(c->statusOf(error), op);
}

std::set<std::string> SecretServiceStore::list() {
    constexpr const char* op = "SecItemCopyMatching(all)";
    const auto c = connectOrThrow(timeout_, op);
    ItemList items(nullptr);
    if (auto status = search(*c, service_, nullptr, items); status != st::ok) throw SecretStoreError::forStatus(status, op);
    std::set<std::string> accounts;
    for (GList* l = items.get(); l; l = l->next) {
        // Each item's attribute table is a new reference, released after reading. Items without an
        // account attribute are skipped.
        GHashTable* attrs = secret_item_get_attributes(SECRET_ITEM(l->data));
        if (!attrs) continue;
        // Duplicate accounts collapse into one entry in the set.
        if (auto* account = static_cast<const char*>(g_hash_table_lookup(attrs, "account"))) accounts.insert(account);
        g_hash_table_unref(attrs);
    }
    return accounts;
}

std::int32_t SecretServiceStore::probe(const std::string& service, const std::string& account, const Bytes& data,
                                       std::chrono::milliseconds timeout) {
    // Unlike the operations, probe never throws: every failure comes back as a status.
    const auto c = connect(timeout);
    if (c->status != st::ok) return c->status;
    if (c->locked) return st::collectionLocked;
    auto attrs = attributes(service, &account);
    Value value = binaryValue(data);
    GError* error = nullptr;
    // The account doubles as the item's label.
    GRef<SecretItem> created(secret_item_create_sync(c->collection.get(), schema(), attrs.get(), account.c_str(),
                                                     value.get(), SECRET_ITEM_CREATE_NONE, c->deadline.cancellable(), &error));
    // The add's status is captured before the clear, so a failed deletion cannot change the
    // result.
    std::int32_t status = created ? st::ok : (error ? c->statusOf(error) : st::other);
    GError* clearError = nullptr;
    // Clearing runs whether or not creation succeeded, and its error is freed and ignored.
    secret_service_clear_sync(c->service.get(), schema(), attrs.get(), c->deadline.cancellable(), &clearError);
    if (clearError) g_error_free(clearError);
    return status;
}

std::int32_t SecretServiceStore::unlockDefaultCollection(std::chrono::milliseconds timeout,
                                                         std::chrono::milliseconds promptTimeout) {
    const auto c = connect(timeout);
    if (c->status != st::ok) return c->status;
    // An unlocked collection needs no prompt and succeeds at once.
    if (!c->locked) return st::ok;
    // The person answers the desktop's prompt; that wait has its own, longer bound.
    GDeadline prompt(promptTimeout);
    GList* objects = g_list_append(nullptr, c->collection.get());
    GList* unlocked = nullptr;
    GError* error = nullptr;
    // The returned list holds the objects actually unlocked; a non-empty list is taken as success.
    secret_service_unlock_sync(c->service.get(), objects, prompt.cancellable(), &unlocked, &error);
    g_list_free(objects);
    const bool done = unlocked != nullptr;
    g_list_free_full(unlocked, g_object_unref);
    if (error) {
        const std::int32_t status = statusOf(error, prompt, false);
        // A prompt left unanswered, or one that cannot be shown, leaves the collection locked.
        return status == st::other || prompt.expired() ? st::collectionLocked : status;
    }
    // No error but nothing unlocked is reported as userCanceled.
    return done ? st::ok : st::userCanceled;
}

}  // namespace aidra
