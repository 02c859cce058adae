// What the Firebird tools need to reach the point-of-sale database: host and
// port of the database server, user, password (held only encoded), the
// database file name as configured and its full path. Read from the database
// server's config.xml; whatever is missing takes a default.
#pragma once
#include <string>

#include "db/host_helper.h"
#include "db/password_encoder.h"

namespace pugi {
class xml_node;
}

namespace tresorio {

class TDBConData {
public:
    // Applies the general default set (127.0.0.1:3050, SYSDBA, the
    // administrator's default password); the current values stay empty.
    TDBConData();

    // Default host and port from aHostAddress (port 3050 when it has none),
    // user, password (encoded here) and database file name.
    void SetDefaults(const std::string& aHostAddress, const std::string& adb_user, const std::string& adb_password,
                     const std::string& adb_name);
    // The point-of-sale set: 127.0.0.1:22705, SYSDBA, the product's password,
    // olvemark.fdb.
    void SetKorviDefaults();

    // "" clears the host (keeping its default port) and is true. Otherwise
    // host and port are read with the port required; when that fails the
    // default host and port are taken instead and the result is false.
    bool SetHostAddress(const std::string& text);
    // Host, ":" and the port (the port only when it is 1-65535).
    std::string HostAddress() const;

    // Reads db_name, db_user, db_pass and db_server from the root element of
    // the configuration file, then fills the defaults; db_filename lies in the
    // file's folder. False when the file is missing or unreadable, the XML is
    // invalid, db_server cannot be read or db_name is missing.
    bool ReadConfigXMLDBAndFBIPAndPort(const std::string& fCfgFileName);
    // The same from a given element, with aBaseDBPath as the folder.
    bool ReadConfigXMLDBAndFBIPAndPortNd(const pugi::xml_node& cfgNode, const std::string& aBaseDBPath);

    // "host/port" as the Firebird tools take it ("[::1]/3050"); "" when no
    // host is set and aReturnEmptyIfNotSet.
    std::string GetHostAddressFirebirdFmt(bool aReturnEmptyIfNotSet) const;
    // <doc><dbpath/><dbserver/><dbuser/><dbpassenc/></doc> with escaped values.
    std::string GetXML() const;

    // Empties user, password, file name and full path; host and defaults stay.
    void Clear();
    void Assign(const TDBConData& source) { *this = source; }

    const std::string& db_user() const { return fdb_user; }
    void set_db_user(const std::string& value) { fdb_user = value; }
    const std::string& db_passenc() const { return fdb_passenc; }
    void set_db_passenc(const std::string& value) { fdb_passenc = value; }
    // The decoded password ("" when the stored text does not decode).
    std::string db_pass() const;
    void set_db_pass(const std::string& value);
    const std::string& db_filename() const { return fdb_filename; }
    void set_db_filename(const std::string& value) { fdb_filename = value; }
    const std::string& db_name() const { return fdb_dbname; }
    const THostHelper& HostHelper() const { return fHostHelper; }

    const std::string& DefaultHost() const { return intDefFBHost; }
    int DefaultPort() const { return intDefFBPort; }
    const std::string& DefaultUser() const { return intDefDBUser; }
    const std::string& DefaultDBName() const { return intDefDBName; }

private:
    bool ReadElements(const pugi::xml_node& cfgNode);
    // Empty values take the defaults; false when the file name was empty.
    bool FillDefaults(const std::string& folder);

    TPasswordCodec fCodec;
    std::string intDefFBHost;
    int intDefFBPort = 0;
    std::string intDefDBUser;
    std::string intDefDBName;
    std::string intDefDBPassEnc;
    std::string fdb_user;
    std::string fdb_passenc;
    std::string fdb_dbname;
    THostHelper fHostHelper;
    std::string fdb_filename;
};

// `text` escaped for XML element content and attribute values.
std::string XmlEscaped(const std::string& text);

}  // namespace tresorio
