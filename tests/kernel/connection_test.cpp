// Named connections: servers, clients joining before and after, sending, leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"

namespace {

std::vector<std::string> heard;

struct Client {
  t_object ob;
  Client *next;
  t_atom_long id;
};

void *client_next(void *c, void ***place) {
  *place = (void **)&((Client *)c)->next;
  return ((Client *)c)->next;
}
void *c_newserver(Client *x, void *) { heard.push_back(std::to_string(x->id) + " newserver"); return nullptr; }
void *c_freeserver(Client *x, void *) { heard.push_back(std::to_string(x->id) + " freeserver"); return nullptr; }
void *c_value(Client *x, void *server, void *v) {
  heard.push_back(std::to_string(x->id) + " value " + std::to_string((intptr_t)v) + (server ? "" : " noserver"));
  return nullptr;
}

class Connection : public testing::Test {
 protected:
  static t_class *ccls, *scls;
  void SetUp() override {
    if (!ccls) {
      ccls = class_new("cclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
      ccls->c_flags |= CLASS_FLAG_NOATTRIBUTES;
      class_addmethod(ccls, (method)c_newserver, "newserver", A_CANT, 0);
      class_addmethod(ccls, (method)c_freeserver, "freeserver", A_CANT, 0);
      class_addmethod(ccls, (method)c_value, "value", A_CANT, 0);
      scls = class_new("cserver", nullptr, nullptr, sizeof(Client), nullptr, 0);
    }
    heard.clear();
  }
  void TearDown() override {
    for (auto *o : objs) freeobject(o);
  }
  Client *client(int id) {
    auto *c = (Client *)object_alloc(ccls);
    c->id = id;
    objs.push_back(c);
    return c;
  }
  Client *server() {
    auto *s = (Client *)object_alloc(scls);
    objs.push_back(s);
    return s;
  }
  std::vector<Client *> objs;
};
t_class *Connection::ccls = nullptr;
t_class *Connection::scls = nullptr;

TEST_F(Connection, ClientsJoinSendAndLeave) {
  t_symbol *name = gensym("tab");
  Client *c1 = client(1), *c2 = client(2), *c3 = client(3);
  EXPECT_EQ(connection_client(c1, name, gensym("cserver"), client_next), nullptr);  // before any server
  Client *s1 = server();
  EXPECT_NE(connection_server(s1, name), nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"1 newserver"}));
  EXPECT_EQ(connection_client(c2, name, gensym("cserver"), client_next), s1);
  EXPECT_EQ(connection_client(c3, name, gensym("cserver"), client_next), s1);
  EXPECT_EQ(connection_client(c3, name, gensym("cserver"), client_next), s1);  // no loop
  EXPECT_EQ(connection_client(client(9), name, gensym("other"), client_next), (void *)-1);
  heard.clear();
  connection_send(s1, name, gensym("value"), (void *)7);
  EXPECT_EQ(heard, (std::vector<std::string>{"1 value 7", "2 value 7", "3 value 7"}));
  heard.clear();
  connection_send(c1, name, gensym("value"), (void *)8);  // not the server: nothing
  EXPECT_TRUE(heard.empty());
  connection_delete(c2, name);
  Client *s2 = server();
  connection_server(s2, name);
  EXPECT_EQ(heard, (std::vector<std::string>{"1 freeserver", "3 freeserver", "1 newserver", "3 newserver"}));
  heard.clear();
  connection_send(s1, name, gensym("value"), (void *)1);
  EXPECT_TRUE(heard.empty());
  connection_delete(s2, name);  // with clients: they hear freeserver, the connection stays
  EXPECT_EQ(heard, (std::vector<std::string>{"1 freeserver", "3 freeserver"}));
  EXPECT_NE(gensym("tab.connect")->s_thing, nullptr);
  connection_delete(c1, name);
  connection_delete(c3, name);
  connection_server(s1, name);
  connection_delete(s1, name);  // without clients: freed and unbound
  EXPECT_EQ(gensym("tab.connect")->s_thing, nullptr);
}


// The ids along the client chain from its first client, at most limit of them: a chain that
// closed into a loop gives more than the clients there are.
std::vector<t_atom_long> chain(Client *first, size_t limit) {
  std::vector<t_atom_long> ids;
  for (Client *c = first; c && ids.size() < limit; c = c->next) ids.push_back(c->id);
  return ids;
}

// A client that leaves and joins again goes to the end of the chain once, whichever place it
// left: the chain stays a chain and a send reaches every client once.
TEST_F(Connection, AClientThatLeavesAndJoinsAgainIsInTheChainOnce) {
  struct Case {
    int leaving;
    std::vector<t_atom_long> after;
  };
  const Case cases[] = {{1, {2, 3, 1}}, {2, {1, 3, 2}}, {3, {1, 2, 3}}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.leaving);
    t_symbol *name = gensym(("rejoin" + std::to_string(k.leaving)).c_str());
    Client *s = server();
    connection_server(s, name);
    Client *c[] = {client(1), client(2), client(3)};
    for (Client *x : c) connection_client(x, name, gensym("cserver"), client_next);
    Client *leaving = c[k.leaving - 1];
    connection_delete(leaving, name);
    EXPECT_EQ(leaving->next, nullptr);
    connection_client(leaving, name, gensym("cserver"), client_next);
    Client *first = k.leaving == 1 ? c[1] : c[0];
    ASSERT_EQ(chain(first, 4), k.after);
    heard.clear();
    connection_send(s, name, gensym("value"), (void *)5);
    std::vector<std::string> expected;
    for (t_atom_long id : k.after) expected.push_back(std::to_string(id) + " value 5");
    EXPECT_EQ(heard, expected);
    for (Client *x : c) connection_delete(x, name);
    connection_delete(s, name);
  }
}

}  // namespace
